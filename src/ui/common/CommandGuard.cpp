#include "CommandGuard.h"

#include <exception>
#include <utility>

#include "ErrorDisplay.h"

namespace ui {

bool runCommand(const std::function<void()>& command, const ErrorReport& report) {
    try {
        command();
        return true;
    } catch (const std::exception& error) {
        // A fault of the program reaches the user in the same words whichever way it came.
        const QString message = errorText(error);
        if (report) {
            report(message);
        } else {
            showError(message);
        }
    }
    return false;
}

std::function<void()> guarded(std::function<void()> command, ErrorReport report) {
    return
        [command = std::move(command), report = std::move(report)] { runCommand(command, report); };
}

}  // namespace ui
