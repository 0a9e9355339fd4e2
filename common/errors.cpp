// The texts of the error codes.
#include "common/errors.h"

#include "common/texts.h"
#include "platform/text/cp866.h"

const char* errorText(ErrorCode code) {
    static const char* const texts[] = {
        "Нет памяти"_866,        "Вне границ"_866,        "Нет расширений"_866,
        "Ввода/вывода"_866,      "Неверный формат файла"_866, "Образец не найден"_866,
        "Дублирование"_866,      "Неверный параметр"_866, "Неверный режим"_866,
    };
    if (code >= 0 || code < -9) return "";
    return localText(texts[-code - 1]);
}
