// The sampler under a host that calls from several threads at once: saves
// beside suspend, resume, rate, block size, program and chunk loads, the
// editor and the audio; a close during a save; saves and display reads of an
// instance that does not render.
#include "QJ717/qj717plugin.h"
#include "QJ717/qj717synth.h"
#include "tests/common/lifecyclerace.h"

#include <gtest/gtest.h>

using namespace qj717;
using namespace lifecyclerace;

namespace {

AEffect* create(audioMasterCallback host)
{
    return createEffectInstance(host);
}

// Values off the defaults, applied by a block.
void userState(AEffect* e)
{
    e->setParameter(e, kFirstSynthParam + kSynthVCFCut, 0.3f);
    e->setParameter(e, kTimbreParamBase + kTimbrePan, 0.8f);
    renderBlock(e, 64);
}

} // namespace

TEST(QJ717Lifecycle, SavesBesideLifecycleCallsAndTheEditorStoreWholeStates)
{
    expectWholeSavesBesideLifecycleCalls(create, true, userState);
}

TEST(QJ717Lifecycle, CloseWaitsForASaveInProgress)
{
    expectCloseWaitsForSave(create);
}

TEST(QJ717Lifecycle, ASuspendCloseRateOrBlockSizeChangeEndsAWaitingSave)
{
    expectLifecycleCallEndsAWaitingSave(create);
}

TEST(QJ717Lifecycle, SaveBeforeTheFirstBlockDoesNotWait)
{
    expectSaveBeforeFirstBlockAtOnce(create);
}

TEST(QJ717Lifecycle, DisplayFollowsAWriteAtOnceWhenNoBlockComesAndGettersCallNoOne)
{
    expectDisplayFollowsWrite(create, kFirstSynthParam + kSynthVCFCut, 0.2f, 0.8f);
}
