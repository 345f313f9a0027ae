// The program's access to the about and help windows.
#include "form2.h"
#include "form3.h"
#include "shell/program.h"

namespace pelora {

// The name is the key under which form2IfLoaded finds the window again and casts it to Form2
// unchecked, so both places must pair the same string with the same type.
Form2& Program::form2() {
    return touch<Form2>(QStringLiteral("Form2"), [this] { return std::make_unique<Form2>(*this); });
}

Form3& Program::form3() {
    return touch<Form3>(QStringLiteral("Form3"), [this] { return std::make_unique<Form3>(*this); });
}

Form2* Program::form2IfLoaded() const { return static_cast<Form2*>(find(QStringLiteral("Form2"))); }

Form3* Program::form3IfLoaded() const { return static_cast<Form3*>(find(QStringLiteral("Form3"))); }

}  // namespace pelora
