// Link-time seam for the drum machine's editor creation: a test binary that
// links zorv_zf838_editor_seam gets a CZorvZF838editor::create that can be
// told to fail once, as an exhausted allocator would.
#pragma once

namespace zf838test {

void failNextEditorCreation();

} // namespace zf838test
