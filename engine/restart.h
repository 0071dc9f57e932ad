// The restart of a burst that keeps its frames.
#pragma once

#include "quietframe/engine/qframe5.h"

namespace qf {

/// Forgets the order, the alignment and the merge of a burst, and keeps its frames.
void restartBurst(Qframe5& engine);

}  // namespace qf
