#include "Blocks/zorvenvelope2.h"

// The stages are compiled once here; the headers inline only the per-sample path.
template class CZorvEnvelopeStages<CZorvEnvelope2>;
