// The table of the system's texts and their translations, and the lookup by the system's text.
//
// A row holds a text exactly as the programs use it (format, usage line, prompt) and its forms
// in the languages of textLanguages. To translate a new text, add its row here; to add a
// language, add its code to textLanguages and one more form to every row. A format keeps its
// conversion specifications (%s, %2d, %.*s ...) in the same order; a usage line keeps its
// second column where the system's line has it.
#include "common/texts.h"

#include <unordered_map>

#include "platform/text/cp866.h"
#include "platform/host/locale.h"

namespace {

constexpr TextRow rows[] = {
    // Error codes -1 to -9, and the last line of every error report.
    {"Нет памяти"_866, {"Out of memory"}},
    {"Вне границ"_866, {"Out of range"}},
    {"Нет расширений"_866, {"No extensions"}},
    {"Ввода/вывода"_866, {"Input/output"}},
    {"Неверный формат файла"_866, {"Invalid file format"}},
    {"Образец не найден"_866, {"Pattern not found"}},
    {"Дублирование"_866, {"Duplicate"}},
    {"Неверный параметр"_866, {"Invalid parameter"}},
    {"Неверный режим"_866, {"Invalid mode"}},
    {"Ошибка: %s"_866, {"Error: %s"}},

    // Lookup inputs, scanning, descriptions, the library set.
    {"Строка %d\n"_866, {"Line %d\n"}},
    {"%s\nСтрока %u; '%s' имеет длину %u"_866, {"%s\nLine %u; '%s' has length %u"}},
    {"Отсутствует маркировка %c%s%c"_866, {"Missing mark %c%s%c"}},
    {"Загрузка %s из %s"_866, {"Loading %s from %s"}},
    {"Загрузка индексов из"_866, {"Loading the indexes from"}},
    {"Этого не может случиться!!!"_866, {"This cannot happen!!!"}},
    {"Не могу обновить ссылку на '%s'\nв файле %s"_866, {"Cannot update the link to '%s'\nin the file %s"}},
    {"Нет справочников"_866, {"No libraries"}},
    {"История просмотренных справок"_866, {"History of the help viewed"}},
    {"При инициализации %s"_866, {"While initialising %s"}},
    {"%s, строка %u: ключевые слова после %u-го символа пропущены"_866,
     {"%s, line %u: keywords after character %u are skipped"}},
    {"%s, строка %u: метки конца после %u-го символа не будут найдены"_866,
     {"%s, line %u: closing marks after character %u will not be found"}},
    {"%s, строка %u: знак %c в описании %s будет принят за метку"_866,
     {"%s, line %u: the character %c in the description of %s will be taken for a mark"}},
    {"Ожидание: %s занят другой программой\n"_866, {"Waiting: %s is in use by another program\n"}},
    {"%s изменён другой программой"_866, {"%s was changed by another program"}},
    {"%s изменён другой программой; изменения не записаны"_866,
     {"%s was changed by another program; the changes are not written"}},
    {"%s только для чтения: изменения не записываются"_866, {"%s is read-only: the changes are not written"}},
    {"Ошибка инициализации %s"_866, {"Error initialising %s"}},
    {"Имя слишком длинное для записи: %s (%u символов)"_866, {"name too long to store: %s (%u characters)"}},

    // The full-text search: its pattern, its sources, the viewer's prompt and list.
    {"Пустой образец поиска"_866, {"Empty search pattern"}},
    {"Образец длиннее строки: %u символов, в строке не больше %u"_866,
     {"Pattern longer than a line: %u characters, a line holds at most %u"}},
    {"Неверное регулярное выражение, смещение %u: %s"_866, {"Invalid regular expression at offset %u: %s"}},
    {"%s: не удаётся прочитать"_866, {"%s: cannot be read"}},
    {"Поиск в описаниях:"_866, {"Search the descriptions:"}},
    {"Найдено по \"%s\": %u"_866, {"Found for \"%s\": %u"}},

    // vxbuild: banner and usage text.
    {"\nVXBUILD 1.04  Построитель справочников Vexor. (c) Команда Vexor"_866,
     {"\nVXBUILD 1.04  Vexor reference library builder. (c) The Vexor team"}},
    {"Создание и обработка Vexor"_866, {"Creating and maintaining Vexor libraries"}},
    {"[-@Spec] [-команда VXLib|-!List]"_866, {"[-@Spec] [-command VXLib|-!List]"}},
    {"где"_866, {"where"}},
    {" VXLib имя файла справочника"_866, {" VXLib library file name"}},
    {"-@Spec файл описания спецификации     -!List файл список справочников"_866,
     {"-@Spec specification file             -!List list file of libraries"}},
    {"команда:"_866, {"command:"}},
    {"-a создать/обновить спецификацию      -r обновить все ссылки"_866,
     {"-a create/update the specification    -r update all links"}},
    {"-i информация об справочнике          -o листинг источников"_866,
     {"-i information on the library         -o listing of the sources"}},
    {"-u обновить/добавить ссылки SrcFile   -d удалить ссылки на SrcFile"_866,
     {"-u update/add the links of SrcFile    -d delete the links of SrcFile"}},
    {"-p склеить справочники из списка      -fFileName вывод справки в FileName"_866,
     {"-p merge the libraries of the list    -fFileName write the help to FileName"}},
    {"-sSrcFile имя источника               -s!ListSrc файл список источников"_866,
     {"-sSrcFile source name                 -s!ListSrc list file of sources"}},
    {"-k[\"]Word[\"] поиск справки на Word    -b слово из Clipboard Windows"_866,
     {"-k[\"]Word[\"] look up help on Word     -b word from the Windows Clipboard"}},
    {"-lnn номер строки в SrcFile           -cnn номер колонки в SrcFile"_866,
     {"-lnn line number in SrcFile           -cnn column number in SrcFile"}},
    {"\n Полную информацию о 'Vexor' читайте в файлах *.TXT"_866,
     {"\n For full information on 'Vexor' read the *.TXT files"}},
    {" дистрибутива."_866, {" of the distribution."}},
    {"Примеры:"_866, {"Examples:"}},
    {"VXBUILD -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Помощь по слову под курсором"_866,
     {"VXBUILD -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Help on the word under the cursor"}},
    {"VXBUILD -u -s!asm.lst ASMREF.QZ  Обновить ссылки на файлы из списка asm.lst"_866,
     {"VXBUILD -u -s!asm.lst ASMREF.QZ  Update the links of the files listed in asm.lst"}},
    {"VXBUILD -@CSPEC.QZ -a CLIB.QZ    Создать/изменить спецификацию CLIB.QZ"_866,
     {"VXBUILD -@CSPEC.QZ -a CLIB.QZ    Create/change the specification of CLIB.QZ"}},

    // vxbuild: specification file, operations and reports.
    {"; %s используется по умолчанию\n%s=%c"_866, {"; %s takes its default\n%s=%c"}},
    {"; %s используется по умолчанию\n%s=%.*s"_866, {"; %s takes its default\n%s=%.*s"}},
    {"Чтение спецификации из: %s\n"_866, {"Reading the specification from: %s\n"}},
    {"Создание %s"_866, {"Creating %s"}},
    {"Спецификация по умолчанию"_866, {"Default specification"}},
    {"Файл динамической помощи \"%s\" не найден\n"_866, {"Dynamic help file \"%s\" not found\n"}},
    {"Ошибка загрузки индексов"_866, {"Error loading the indexes"}},
    {"справочнике"_866, {"the library"}},
    {"Слово \"%s\" в %s не найдено\n"_866, {"Word \"%s\" not found in %s\n"}},
    {"Склеиваем в %s"_866, {"Merging into %s"}},
    {"Обновление всех ссылок"_866, {"Updating all links"}},
    {"Обработка ссылок \"%s\""_866, {"Processing the links of \"%s\""}},
    {"Удалено %2d"_866, {"Removed %2d"}},
    {"Добавлено %2d"_866, {"Added %2d"}},
    {"Удаление \"%s\" из \"%s\""_866, {"Deleting \"%s\" from \"%s\""}},
    {"Требуется указать:"_866, {"Still needed:"}},
    {"номер строки "_866, {"line number "}},
    {"номер колонки "_866, {"column number "}},
    {"имя источника"_866, {"source name"}},
    {"Всего справочников  %d"_866, {"Total libraries     %d"}},
    {"Всего КС         %4d"_866, {"Total keywords   %4d"}},
    {"Всего источников %4d"_866, {"Total sources    %4d"}},
    {"Версия         %2d.%02d"_866, {"Version        %2d.%02d"}},
    {"Число КС:         %2d"_866, {"Keywords:         %2d"}},
    {"Число источников: %2d"_866, {"Sources:          %2d"}},
    {"Маркировка описаний: %.*s"_866, {"Description mark:    %.*s"}},
    {"Начало объявления КС:%c"_866, {"Keyword start mark:  %c"}},
    {"Конец объявления КС: %c"_866, {"Keyword end mark:    %c"}},
    {"Комментарий:         %.*s"_866, {"Comment:             %.*s"}},
    {"Имена источников:    относительно справочника"_866, {"Source names:        relative to the library"}},
    {"Дамп %s"_866, {"Dump %s"}},

    // vxview: usage text, the prompt for a missing place, project and setup files.
    {"[-команда] [VXLib|-!List] | [[-#|-@SetUp] file.VXP]"_866,
     {"[-command] [VXLib|-!List] | [[-#|-@SetUp] file.VXP]"}},
    {"где команда:"_866, {"where command:"}},
    {"-sSrcFile имя источника                -k[\"]Word[\"] поиск справки на Word"_866,
     {"-sSrcFile source name                  -k[\"]Word[\"] look up help on Word"}},
    {"-lnn номер строки в SrcFile            -cnn номер колонки в SrcFile"_866,
     {"-lnn line number in SrcFile            -cnn column number in SrcFile"}},
    {"-b слово из Clipboard Windows"_866, {"-b word from the Windows Clipboard"}},
    {"\n VXLib - имя файла справочника         -!List файл список справочников"_866,
     {"\n VXLib - library file name             -!List list file of libraries"}},
    {"-@SetUp файл инициализации в проект    -#SetUp проект в файл инициализации"_866,
     {"-@SetUp setup file into the project    -#SetUp project into a setup file"}},
    {" file.VXP файл проект (настройки)"_866, {" file.VXP project file (settings)"}},
    {"дистрибутива.\n"_866, {"of the distribution.\n"}},
    {"VXVIEW -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Помощь по слову под курсором"_866,
     {"VXVIEW -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Help on the word under the cursor"}},
    {"VXVIEW -@CLIB.INI   Создание/обновление проекта справочника"_866,
     {"VXVIEW -@CLIB.INI   Create/update the project of a library"}},
    {"VXVIEW CLIB.VXP     Работа с проектом"_866, {"VXVIEW CLIB.VXP     Work with the project"}},
    {"VXVIEW -#CLIB.INI CLIB.VXP  Вывести проект в файл инициализации"_866,
     {"VXVIEW -#CLIB.INI CLIB.VXP  Write the project to a setup file"}},
    {"Введите: "_866, {"Enter: "}},
    {"# строки "_866, {"line # "}},
    {"# колонки "_866, {"column # "}},
    {"При сохранении %s"_866, {"While saving %s"}},
    {"Нет терминала для окна: ввод или вывод не терминал, TERM не задан или dumb"_866,
     {"No terminal for the window: input or output is not a terminal, TERM is unset or dumb"}},

    // vxlsp: usage text and the findings of its check.
    {"Использование:\n"_866, {"Usage:\n"}},
    {" [справочник...] [-!список]          сервер справки для редакторов (LSP)\n"_866,
     {" [library...] [-!list]               help server for editors (LSP)\n"}},
    {" --check [справочник...] [-!список]  проверка размеченных исходных текстов\n"_866,
     {" --check [library...] [-!list]       check of the marked sources\n"}},
    {"Слово %s за 255-м символом строки не попадёт в справочник"_866,
     {"The word %s past character 255 of its line does not get into the library"}},
    {"Ссылка на неизвестное слово %s"_866, {"Reference to the unknown word %s"}},
    {"Одиночный символ %s в описании"_866, {"Lone character %s in the description"}},
};

bool namesLanguage(std::string_view language) {
    if (language.size() < 2 || language.size() > 3) return false;
    for (char c : language)
        if (c < 'a' || c > 'z') return false;
    return true;
}

const TextRow* findRow(const char* systemText) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const TextRow*> made;
        for (const TextRow& row : rows) made.emplace(row.system, &row);
        return made;
    }();
    auto found = index.find(systemText);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace

std::span<const TextRow> textTable() { return rows; }

int textColumn(std::string_view language) {
    if (language == "ru" || !namesLanguage(language)) return -1;
    for (std::size_t i = 0; i < textColumns; ++i)
        if (language == textLanguages[i]) return static_cast<int>(i);
    return 0;
}

const char* textIn(const char* systemText, int column) {
    if (column < 0 || column >= static_cast<int>(textColumns)) return systemText;
    const TextRow* row = findRow(systemText);
    return row ? row->forms[column] : systemText;
}

const char* localText(const char* systemText) {
    static const int column = textColumn(messageLanguage());
    return textIn(systemText, column);
}
