// The date and time labels and the switch that stops them.
#include "platform/time/datetime.h"
#include "shell/form1.h"
#include "shell/program.h"

namespace pelora {

void Form1::Time1_Timer() {
    // The clock is read once for each label, the time first.
    La3_Time.setCaption(
        platform::formatDateTime(program_.clock().now(), QStringLiteral("AM/PM  hh:mm:ss")));
    La2_Sun.setCaption(
        platform::formatDateTime(program_.clock().now(), QStringLiteral("yyyy/m/d ddd")));
}

void Form1::mnuMouse_Stop_Click() {
    if (!mnuMouse_Stop.checked()) {
        mnuMouse_Stop.setChecked(true);
        Time1.setEnabled(false);
        La2_Sun.setCaption(QString());
        La3_Time.setCaption(QString());
        ClockStopped = true;
    } else {
        mnuMouse_Stop.setChecked(false);
        Time1.setEnabled(true);
        ClockStopped = false;
    }
}

}  // namespace pelora
