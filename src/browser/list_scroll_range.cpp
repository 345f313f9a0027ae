#include "list_scroll_range.h"

#include <algorithm>

#include "shell/form1.h"

namespace pelora::browser {

void updateListScrollRange(Form1& f, int entries) {
    if (entries > 12) {
        f.VScroll1.setEnabled(true);
        // A scroll bar's range is 16-bit; a larger folder scrolls as far as it reaches.
        f.VScroll1.setMax(std::min(entries - 12, 32767));
    } else {
        f.VScroll1.setEnabled(false);
    }
}

}  // namespace pelora::browser
