// Error codes of the whole system, their texts, and the root class.
#pragma once
#include <cstdint>

using ErrorCode = std::int16_t;

enum : ErrorCode {
    ErrOk = 0,
    ErrNoMemory = -1,      // "Нет памяти"
    ErrOutOfRange = -2,    // "Вне границ"
    ErrNoExtensions = -3,  // "Нет расширений"
    ErrIo = -4,            // "Ввода/вывода"
    ErrBadFormat = -5,     // "Неверный формат файла"
    ErrNotFound = -6,      // "Образец не найден"
    ErrDuplicate = -7,     // "Дублирование"
    ErrBadParameter = -8,  // "Неверный параметр"
    ErrBadMode = -9,       // "Неверный режим"
};

// The CP866 text of a code -1..-9 in the language of the run; an empty text for any other code.
const char* errorText(ErrorCode code);

// Root of every polymorphic class: objects are always deleted through it.
class Object {
public:
    virtual ~Object() = default;
};

// The `status` of an object: set where a failure happens, read and reset by the owner.
// takeStatus is that read and reset in one step, so no caller can forget either half.
struct StatusField {
    ErrorCode status = ErrOk;
    [[nodiscard]] ErrorCode takeStatus() {
        ErrorCode taken = status;
        status = ErrOk;
        return taken;
    }
};
