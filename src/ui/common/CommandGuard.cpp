/*
 * Runs a command and turns the exception it throws into one message, which goes to the given
 * report or, when that is empty, to the standard error box.
 */
#include "CommandGuard.h"

#include <exception>
#include <utility>

#include "ErrorDisplay.h"
#include "base/Error.h"

namespace ui {

bool runCommand(const std::function<void()>& command, const ErrorReport& report) {
    QString message;
    try {
        command();
        return true;
    } catch (const base::Error& error) {
        message = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        message = errorText(error);
    }
    if (report) {
        report(message);
    } else {
        showError(message);
    }
    return false;
}

std::function<void()> guarded(std::function<void()> command, ErrorReport report) {
    // The lambda holds both by value, so the slot does not depend on the caller's arguments
    // staying alive.
    return
        [command = std::move(command), report = std::move(report)] { runCommand(command, report); };
}

}  // namespace ui
