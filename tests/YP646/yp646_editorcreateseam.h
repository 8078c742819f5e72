// Makes the next YP646 editor creation fail (tests that link the seam).
#pragma once

namespace yp646test {
void failNextEditorCreation();
}
