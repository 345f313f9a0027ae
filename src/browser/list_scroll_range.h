#pragma once

namespace pelora {
class Form1;
}

namespace pelora::browser {

// More than 12 entries enable VScroll1 with Max = entries - 12; 12 or fewer disable it, and Max
// keeps its last value. Value and the list's top row are left alone.
void updateListScrollRange(Form1& f, int entries);

}  // namespace pelora::browser
