#pragma once

// The services the handlers receive from the program object: each has a real implementation
// and a recording fake for tests.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace pelora::platform {

class Beeper {
  public:
    virtual ~Beeper() = default;
    virtual void beep() = 0;
};

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    enum Style : int { Exclamation = 48 };
    // Modal; returns the button pressed (1 = OK).
    virtual int show(const QString& text, int style, const QString& title) = 0;
};

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Whether a text of this many UTF-16 units can be made and put on the clipboard now, within
    // the memory this process may still take (its address space and its memory cgroup), asked
    // before the text is made. Serving it to another program later converts it again; that
    // conversion is checked when it is asked for, and refused with a beep where it does not fit.
    virtual bool roomFor(qsizetype units) = 0;
    virtual void setText(const QString& text) = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // The present local date and time.
    virtual QDateTime now() = 0;
};

class ProgramLocation {
  public:
    virtual ~ProgramLocation() = default;
    // The folder that holds the program file.
    virtual QString programFolder() = 0;
};

// The clock of this machine and the program file's folder.
class SystemClock final : public Clock {
  public:
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

class RunningProgramLocation final : public ProgramLocation {
  public:
    QString programFolder() override;
};

}  // namespace pelora::platform
