// The texts vxbuild writes straight to standard output: its banner and its usage text.
#include "builder/usage.h"

#include "common/texts.h"
#include "platform/terminal/console.h"
#include "platform/text/cp866.h"

const char* const builderBanner =
    "\nVXBUILD 1.04  Построитель справочников Vexor. (c) Команда Vexor"_866;

namespace {

const char* const usageLines[] = {
    "[-@Spec] [-команда VXLib|-!List]"_866,
    "где"_866,
    " VXLib имя файла справочника"_866,
    "-@Spec файл описания спецификации     -!List файл список справочников"_866,
    "команда:"_866,
    "-a создать/обновить спецификацию      -r обновить все ссылки"_866,
    "-i информация об справочнике          -o листинг источников"_866,
    "-u обновить/добавить ссылки SrcFile   -d удалить ссылки на SrcFile"_866,
    "-p склеить справочники из списка      -fFileName вывод справки в FileName"_866,
    "-sSrcFile имя источника               -s!ListSrc файл список источников"_866,
    "-k[\"]Word[\"] поиск справки на Word    -b слово из Clipboard Windows"_866,
    "-lnn номер строки в SrcFile           -cnn номер колонки в SrcFile"_866,
    "\n Полную информацию о 'Vexor' читайте в файлах *.TXT"_866,
    " дистрибутива."_866,
    "Примеры:"_866,
    "VXBUILD -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Помощь по слову под курсором"_866,
    "VXBUILD -u -s!asm.lst ASMREF.QZ  Обновить ссылки на файлы из списка asm.lst"_866,
    "VXBUILD -@CSPEC.QZ -a CLIB.QZ    Создать/изменить спецификацию CLIB.QZ"_866,
};

}  // namespace

void writeLine(const char* text) {
    writeStdout(text);
    writeStdout("\n");
}

void printUsage(const char* programPath) {
    writeLine(localText(builderBanner));
    writeLine(localText("Создание и обработка Vexor"_866));
    writeStdout(programName(programPath));
    writeStdout(" ");
    for (const char* line : usageLines) writeLine(localText(line));
}
