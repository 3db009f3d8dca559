#pragma once

#include <QString>

namespace files {

/// A short Russian explanation of a system error number, for messages such as
/// "Не удалось сохранить файл «…»: нет места на диске".
QString systemErrorText(int errorNumber);

}  // namespace files
