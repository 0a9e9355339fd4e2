// The texts of the error codes.
#include "common/errors.h"

#include <gtest/gtest.h>

#include "platform/text/cp866.h"

// Compares the CP866 text of each error code with a UTF-8 table, checks that codes without a text
// give an empty string, and checks that takeStatus hands out a status and resets it.
TEST(Errors, EveryCodeHasItsText) {
    struct Case { ErrorCode code; const char* utf8; };
    const Case cases[] = {
        {ErrNoMemory, "Нет памяти"},           {ErrOutOfRange, "Вне границ"},
        {ErrNoExtensions, "Нет расширений"},   {ErrIo, "Ввода/вывода"},
        {ErrBadFormat, "Неверный формат файла"}, {ErrNotFound, "Образец не найден"},
        {ErrDuplicate, "Дублирование"},        {ErrBadParameter, "Неверный параметр"},
        {ErrBadMode, "Неверный режим"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorText(c.code), cp866::fromUtf8(c.utf8)) << c.utf8;
    // The first text again with its bytes written out, so that one check does not depend on the
    // converter.
    EXPECT_STREQ(errorText(ErrNoMemory), "\x8D\xA5\xE2 \xAF\xA0\xAC\xEF\xE2\xA8");
}

TEST(Errors, OtherCodesHaveAnEmptyText) {
    for (ErrorCode code : {ErrorCode(0), ErrorCode(1), ErrorCode(-10), ErrorCode(-32768), ErrorCode(32767)})
        EXPECT_STREQ(errorText(code), "") << code;
}

TEST(Errors, TakingAStatusGivesItAndLeavesNone) {
    StatusField field;
    field.status = ErrDuplicate;
    // The first call clears the field, so the second finds ErrOk.
    EXPECT_EQ(field.takeStatus(), ErrDuplicate);
    EXPECT_EQ(field.status, ErrOk);
    EXPECT_EQ(field.takeStatus(), ErrOk);
}
