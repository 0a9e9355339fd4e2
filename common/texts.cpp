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

// A row is found by its whole system text, byte for byte, including spaces, punctuation and line
// feeds. reportEnd, for example, passes "Ошибка: %s" and receives "Error: %s"; the same text with
// a line feed added would need a row of its own. When a program's text is edited, its row has to
// be edited with it, or the lookup misses and the Russian text is shown in a translated run. The
// order of the rows does not affect which text is found unless a system text occurs twice, and
// textTable hands them out in this order.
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

    // vx: its messages, usage texts and verbs.
    {"ожидание: занят другой программой"_866, {"waiting: in use by another program"}},
    {"только для чтения"_866, {"read-only"}},
    {"не указан справочник"_866, {"no library given"}},
    {"ожидается не больше одного справочника"_866, {"at most one library expected"}},
    {"уже существует"_866, {"already exists"}},
    {"не записывается"_866, {"cannot be written"}},
    {"нет такого файла"_866, {"no such file"}},
    {"не обычный файл"_866, {"not a regular file"}},
    {"имя слишком длинное для справочника"_866, {"name too long to store"}},
    {"не указаны источники"_866, {"no sources given"}},
    {"добавление"_866, {"adding"}},
    {"не источник ни одного справочника"_866, {"not a source of any library"}},
    {"обновление"_866, {"refreshing"}},
    {"нужны хотя бы два справочника: первый принимает источники остальных"_866,
     {"two libraries at least: the first takes the sources of the others"}},
    {"создать справочник"_866, {"create libraries"}},
    {"Использование: vx new СПРАВОЧНИК..."_866, {"usage: vx new LIBRARY..."}},
    {"Создаёт каждый справочник с разметкой по умолчанию (<!-- ~слово~ #слово#)."_866,
     {"Creates each library with the default marking (<!-- ~word~ #word#)."}},
    {"сделать текущий каталог проектом: .vexor и новый справочник"_866,
     {"make the working directory a project: .vexor and a new library"}},
    {"Использование: vx init [СПРАВОЧНИК]"_866, {"usage: vx init [LIBRARY]"}},
    {"Создаёт справочник (по умолчанию vexor.qz) и файл .vexor, который его называет, так"_866,
     {"Creates the library (vexor.qz by default) and a .vexor file naming it, so that vx"}},
    {"что vx в этом каталоге и под ним находит справочник сам:"_866,
     {"finds the library by itself in this directory and below it:"}},
    {"  vx init && vx add *.c && cd sub && vx show СЛОВО"_866,
     {"  vx init && vx add *.c && cd sub && vx show WORD"}},
    {"Существующий справочник становится справочником проекта."_866,
     {"An existing library becomes the library of the project."}},
    {"добавить или обновить ссылки источников"_866, {"add or refresh the links of sources"}},
    {"Использование: vx add ФАЙЛ... | -@СПИСОК"_866, {"usage: vx add FILE... | -@LIST"}},
    {"Просматривает источники и добавляет их ключевые слова: в справочник, где источник"_866,
     {"Scans the sources and adds their keywords: into the library that lists the source"}},
    {"уже есть, иначе в первый справочник."_866, {"already, else into the first library."}},
    {"  -@, --from СПИСОК   источники, названные в файле, по одному в строке (- стандартный ввод)"_866,
     {"  -@, --from LIST   the sources named in a file, one a line (- standard input)"}},
    {"удалить источники и их ссылки"_866, {"remove sources and their links"}},
    {"Использование: vx remove ФАЙЛ..."_866, {"usage: vx remove FILE..."}},
    {"Убирает источники из справочника, где они есть, вместе с их ключевыми словами."_866,
     {"Removes the sources from the library that lists them, with their keywords."}},
    {"просмотреть заново все источники"_866, {"scan every source again"}},
    {"Использование: vx refresh"_866, {"usage: vx refresh"}},
    {"Просматривает заново все источники всех справочников; исчезнувшие убираются."_866,
     {"Scans every source of every library again; the ones gone are removed."}},
    {"влить источники справочников в первый"_866, {"merge the sources of the libraries into the first"}},
    {"Использование: vx merge"_866, {"usage: vx merge"}},
    {"Источники второго и следующих справочников добавляются в первый, который затем"_866,
     {"The sources of the second and further libraries are added to the first, which is"}},
    {"просматривается заново (как vxbuild -p):"_866, {"then scanned again (as vxbuild -p does):"}},
    {"не читается"_866, {"cannot be read"}},
    {"ошибка"_866, {"error"}},
    {"предупреждение"_866, {"warning"}},
    {"проверка размеченных источников, как vxlsp --check"_866,
     {"check the marked sources, as vxlsp --check"}},
    {"Использование: vx check"_866, {"usage: vx check"}},
    {"Проверяет источники всех справочников: ссылки на неизвестные слова, объявления без"_866,
     {"Checks the sources of every library: references to unknown words, declarations"}},
    {"строки конца, слова за 255-м символом строки, одиночные знаки разметки, повторные"_866,
     {"without their closing line, words past character 255 of a line, lone mark characters,"}},
    {"объявления. Каждая находка одной строкой ИСТОЧНИК:СТРОКА:КОЛОНКА: вид: что."_866,
     {"keywords declared twice. Each finding is one line SOURCE:LINE:COLUMN: kind: what."}},
    {"Статус: 0 находок нет, 1 есть находки, 2 ошибка."_866,
     {"Status: 0 no findings, 1 findings, 2 an error."}},
    {"ожидается одно слово"_866, {"one word expected"}},
    {"завершился со статусом %s"_866, {"ended with status %s"}},
    {"ожидается не больше одного слова"_866, {"at most one word expected"}},
    {"не запускается"_866, {"cannot be run"}},
    {"открыть описание слова в редакторе"_866, {"open the description of a word in the editor"}},
    {"Использование: vx edit СЛОВО"_866, {"usage: vx edit WORD"}},
    {"Открывает источник в $VISUAL, иначе в $EDITOR, иначе в vi на строке объявления"_866,
     {"Opens the source in $VISUAL, else $EDITOR, else vi, at the line of the declaration"}},
    {"(+СТРОКА ФАЙЛ) и, когда редактор закончит, просматривает источник заново."_866,
     {"(+LINE FILE), and scans the source again when the editor is done."}},
    {"vxview на тех же справочниках"_866, {"vxview on the same libraries"}},
    {"Использование: vx view [СЛОВО]"_866, {"usage: vx view [WORD]"}},
    {"Запускает полноэкранный vxview на справочниках этого запуска, на СЛОВЕ, если оно дано."_866,
     {"Runs the full-screen vxview on the libraries of this run, on WORD when it is given."}},
    {"не имеет значения"_866, {"takes no value"}},
    {"неизвестный параметр"_866, {"unknown option"}},
    {"требует значения"_866, {"needs a value"}},
    {"ожидается auto, always или never"_866, {"auto, always or never expected"}},
    {"Использование: vx [ПАРАМЕТРЫ] КОМАНДА [АРГУМЕНТЫ]"_866, {"usage: vx [OPTIONS] VERB [ARGUMENTS]"}},
    {"               vx [ПАРАМЕТРЫ] СЛОВО..."_866, {"       vx [OPTIONS] WORD..."}},
    {"Справочники Vexor из командной строки."_866, {"The Vexor reference libraries from the command line."}},
    {"Команды:"_866, {"Verbs:"}},
    {"\nvx help КОМАНДА: справка по команде.\n"_866, {"\nvx help VERB: the help of a verb.\n"}},
    {"vx help %s: справка по команде\n"_866, {"vx help %s: the help of the verb\n"}},
    {"такой команды нет"_866, {"no such verb"}},
    {"ближайшие: %s"_866, {"nearest: %s"}},
    {"эта справка, или справка по команде"_866, {"this help, or the help of a verb"}},
    {"Использование: vx help [КОМАНДА]"_866, {"usage: vx help [VERB]"}},
    {"               vx КОМАНДА --help"_866, {"       vx VERB --help"}},
    {"ожидается не больше одного начала слова"_866, {"at most one prefix expected"}},
    {"ключевые слова по порядку указателя, по одному в строке"_866,
     {"the keywords in the order of the index, one a line"}},
    {"Использование: vx index [НАЧАЛО]"_866, {"usage: vx index [PREFIX]"}},
    {"Ключевые слова всех справочников в порядке указателя (регистр букв не различается),"_866,
     {"The keywords of every library in the order of the index (case is not told apart),"}},
    {"по одному в строке; с НАЧАЛОМ только начинающиеся с него. Для выбора из списка:"_866,
     {"one a line; with PREFIX only those that begin with it. For pickers:"}},
    {"  -0, --null   каждое слово заканчивается байтом NUL, а не концом строки"_866,
     {"  -0, --null   end each word with a NUL byte instead of a line end"}},
    {"      --long   ещё справочник и ИСТОЧНИК:СТРОКА, через табуляцию"_866,
     {"      --long   add the library and SOURCE:LINE, parted by tabs"}},
    {"справочник:   %s"_866, {"library:  %s"}},
    {"комментарий:  %s"_866, {"comment:  %s"}},
    {"разметка:     %s"_866, {"marking:  %s"}},
    {"слово"_866, {"word"}},
    {"ключевых слов: %s"_866, {"keywords: %s"}},
    {"источников:   %s"_866, {"sources:  %s"}},
    {"разметка и число ключевых слов и источников каждого справочника"_866,
     {"the marking and the counts of keywords and sources of each library"}},
    {"Использование: vx info"_866, {"usage: vx info"}},
    {"Для каждого справочника: его файл, комментарий, разметка описаний, число ключевых"_866,
     {"For each library: its file, comment, marking of descriptions, and the number of its"}},
    {"слов и источников."_866, {"keywords and sources."}},
    {"источники справочников, по одному в строке"_866, {"the sources of the libraries, one a line"}},
    {"Использование: vx sources"_866, {"usage: vx sources"}},
    {"Источники всех справочников, по одному в строке."_866, {"The sources of every library, one a line."}},
    {"  -0, --null   каждое имя заканчивается байтом NUL, а не концом строки"_866,
     {"  -0, --null   end each name with a NUL byte instead of a line end"}},
    {"      --long   ещё справочник, через табуляцию перед источником"_866,
     {"      --long   the library too, and a tab, before the source"}},
    {"такого ключевого слова нет"_866, {"no such keyword"}},
    {"стандартный ввод"_866, {"standard input"}},
    {"не файл"_866, {"not a file"}},
    {"нет справочников: укажите -L СПРАВОЧНИК, VXLIBS, или создайте проект: vx init"_866,
     {"no libraries: give -L LIBRARY or VXLIBS, or make a project with vx init"}},
    {"%s: %s из %s источников, %s КС"_866, {"%s: %s of %s sources, %s keywords"}},
    {", готово"_866, {", done"}},
    {"стандартный вывод"_866, {"standard output"}},
    {"нет такого справочника"_866, {"no such library"}},
    {"не справочник"_866, {"not a library"}},
    {"не создаётся"_866, {"cannot be created"}},
    {"не открывается"_866, {"cannot be opened"}},
    {"не указано слово"_866, {"no word given"}},
    {"ожидается ФАЙЛ:СТРОКА:КОЛОНКА или ФАЙЛ СТРОКА КОЛОНКА"_866,
     {"FILE:LINE:COLUMN or FILE LINE COLUMN expected"}},
    {"нет строки %s"_866, {"no line %s"}},
    {"здесь нет слова"_866, {"no word there"}},
    {"описания слов (и vx СЛОВО...)"_866, {"the descriptions of words (also vx WORD...)"}},
    {"Использование: vx show СЛОВО..."_866, {"usage: vx show WORD..."}},
    {"               vx СЛОВО..."_866, {"       vx WORD..."}},
    {"Описание каждого слова под заголовком \"СЛОВО (ИСТОЧНИК:СТРОКА)\". Слово, которого нет,"_866,
     {"The description of each word under the heading \"WORD (SOURCE:LINE)\". A word that is"}},
    {"называется в стандартном потоке ошибок вместе с ближайшими ключевыми словами."_866,
     {"no keyword is named on standard error with the nearest keywords."}},
    {"Статус: 0 все слова найдены, 1 какого-то нет, 2 ошибка."_866,
     {"Status: 0 every word found, 1 one is not, 2 an error."}},
    {"описание слова в строке и колонке файла"_866,
     {"the description of the word at a line and column of a file"}},
    {"Использование: vx at ФАЙЛ:СТРОКА:КОЛОНКА"_866, {"usage: vx at FILE:LINE:COLUMN"}},
    {"               vx at ФАЙЛ СТРОКА КОЛОНКА"_866, {"       vx at FILE LINE COLUMN"}},
    {"Описание слова, на котором стоит позиция; колонка считается в байтах строки файла,"_866,
     {"The description of the word at the place; the column counts bytes of the line of"}},
    {"как её дают редакторы."_866, {"the file, as editors give it."}},
    {"Общие параметры:"_866, {"Common options:"}},
    {"  -L, --library СПРАВОЧНИК  справочник (можно несколько раз)"_866,
     {"  -L, --library LIBRARY  a library (may be given again)"}},
    {"      --list ФАЙЛ           справочники, названные в файле, по одному в строке"_866,
     {"      --list FILE        the libraries named in a file, one a line"}},
    {"      --json                результат одним документом JSON"_866,
     {"      --json             the result as one JSON document"}},
    {"      --color[=КОГДА]       цвет: auto (на терминале), always, never"_866,
     {"      --color[=WHEN]     colour: auto (on a terminal), always, never"}},
    {"      --no-pager            не передавать вывод в $PAGER"_866,
     {"      --no-pager         no $PAGER for the output"}},
    {"  -h, --help                эта справка"_866, {"  -h, --help             this help"}},
    // vx html
    {"справочники как сайт для браузера"_866, {"the libraries as a web site for a browser"}},
    {"Использование: vx html [-o КАТАЛОГ] [--source-url ОБРАЗЕЦ] [СПРАВОЧНИК...]"_866,
     {"usage: vx html [-o DIR] [--source-url PATTERN] [LIBRARY...]"}},
    {"Пишет справочники в КАТАЛОГ (по умолчанию html) как сайт без сервера: index.html с"_866,
     {"Writes the libraries into DIR (html by default) as a site that needs no server:"}},
    {"указателем и поиском (по ключевым словам и по полному тексту), страница на источник"_866,
     {"index.html with the index and its search (of keywords and of the full text), a page"}},
    {"с якорем #k-СЛОВО на каждое ключевое слово, ссылками и ИСТОЧНИК:СТРОКА. Пишет только в"_866,
     {"a source with an anchor #k-WORD for each keyword, links and SOURCE:LINE. Writes only"}},
    {"новый или пустой каталог или в сайт, сделанный vx html раньше; переписывает только"_866,
     {"into a new or empty directory or a site that vx html made before; rewrites only the"}},
    {"изменившиеся файлы и удаляет файлы сайта, которые ему больше не принадлежат."_866,
     {"files that changed and removes the files of the site that no longer belong to it."}},
    {"  -o, --output КАТАЛОГ      каталог сайта"_866, {"  -o, --output DIR          the directory of the site"}},
    {"      --source-url ОБРАЗЕЦ  ссылка ИСТОЧНИК:СТРОКА по образцу, например"_866,
     {"      --source-url PATTERN  the link of SOURCE:LINE by a pattern such as"}},
    {"                            'https://host/repo/blob/main/{path}#L{line}' ({path} от"_866,
     {"                            'https://host/repo/blob/main/{path}#L{line}' ({path} from"}},
    {"                            каталога справочника); без него ссылка file://"_866,
     {"                            the library's directory); without it a file:// link"}},
    {"ожидается образец с {path} (и {line})"_866, {"a pattern with {path} (and {line}) expected"}},
    {"не каталог"_866, {"not a directory"}},
    {"каталог не пуст и сделан не vx html: сайт туда не пишется"_866,
     {"not empty and not made by vx html: no site is written there"}},
    {"не удаляется"_866, {"cannot be removed"}},
    {"записан %s"_866, {"wrote %s"}},
    {"удалён %s"_866, {"removed %s"}},
    {"%s: записано файлов %s из %s, удалено %s"_866, {"%s: %s of %s files written, %s removed"}},
    {"Указатель"_866, {"Index"}},
    {"Поиск ключевого слова"_866, {"Search keywords"}},
    {"Полный текст"_866, {"Full text"}},
    {"ничего не найдено"_866, {"nothing found"}},
    {"Поиск работает со скриптами; указатель по буквам:"_866, {"The search needs scripts; the index by initial:"}},
    {"ключевых слов"_866, {"keywords"}},
};

// Checks only the shape of a language code: two or three small Latin letters. "ru", "en" and "fil"
// pass, while "", "C", "POSIX", "EN" and "en_US" do not. It does not tell whether translations
// exist for the language; textColumn decides that afterwards. The distinction matters there,
// because a well-formed code without a column gets the first translation, while a value that is no
// code keeps the system's texts.
bool namesLanguage(std::string_view language) {
    // The length is tested first, which refuses the empty value as well. "C" has one character and
    // "POSIX" five, so neither reaches the test of the letters.
    if (language.size() < 2 || language.size() > 3) return false;
    // The range is compared directly instead of asking the character functions of the C library,
    // whose answer depends on the current locale. Capitals, digits, "_" and bytes above 127 all
    // fall outside it, so a single such character refuses the whole value: "e1" fails at its
    // second character.
    for (char c : language)
        if (c < 'a' || c > 'z') return false;
    return true;
}

// Finds the row whose system text equals systemText, or gives nullptr when there is none. The
// pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. systemText must be a NUL-terminated string and not null, because its length is taken to
// form the key. A miss is an ordinary result: textIn answers it by returning the text it was
// given.
const TextRow* findRow(const char* systemText) {
    // The index is built on the first call and kept for the rest of the run. C++ guarantees that a
    // local static is initialised once even when several threads arrive together, and afterwards
    // the map is only read, so lookups need no lock. A run that keeps to the system's texts does
    // not build it at all, since textIn returns before it reaches this function.
    static const auto index = [] {
        // The keys are views of the texts in the table, not copies, which holds because the table
        // is constant and lives as long as the program. A view is hashed and compared by its
        // characters, not by its address. That is what lets a literal in another source file find
        // its row, although it may be stored at a different place from the literal in the table.
        // With plain char pointers as keys, the addresses would be compared instead.
        std::unordered_map<std::string_view, const TextRow*> made;
        // emplace leaves an existing key alone, so if a system text stands in two rows, the first
        // one wins and the second is never returned by a lookup. One system text therefore has one
        // translation per language, wherever a program uses it. When two places need different
        // translations, their system texts have to differ in at least one character. textTable
        // would still show both rows.
        for (const TextRow& row : rows) made.emplace(row.system, &row);
        return made;
    }();
    // The argument becomes a view for the search, so no string is allocated for a lookup. The
    // match is exact: there is no trimming, no folding of case and no search for a part of a text.
    auto found = index.find(systemText);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace

// The span refers to the table itself: nothing is copied, the rows cannot be changed through it,
// and it may be kept for the whole run. It shows the rows as written, including any that a lookup
// would pass over because an earlier row has the same system text.
std::span<const TextRow> textTable() { return rows; }

// Turns a language into the column that textIn expects, with three kinds of result. -1 stands for
// the system's own texts and is given for "ru" and for a value that is not a language code, such
// as "C". A language listed in textLanguages gives its position there. Another well-formed code
// gives 0, the first translation: if "de" is not listed, its reader gets the texts of column 0 and
// not the Russian ones. useTranslationsByDefault changes the outcome only for the values that are
// not codes.
int textColumn(std::string_view language) {
    // "ru" needs a test of its own because it is a well-formed code. If it were left to the search
    // below and not listed in textLanguages, it would end in the fallback, and a Russian reader
    // would be shown a translation. Both cases give -1, so a caller that must tell them apart has
    // to compare the language itself, as useTranslationsByDefault does.
    if (language == "ru" || !namesLanguage(language)) return -1;
    // The position in textLanguages is used directly as the index into the forms of a row, so both
    // must keep the same order. Putting a language at the front of the list without moving the
    // forms in the rows would pair languages with the wrong texts, and would also change which
    // translation the fallback below selects.
    for (std::size_t i = 0; i < textColumns; ++i)
        if (language == textLanguages[i]) return static_cast<int>(i);
    // A well-formed code without a column of its own takes column 0, so whichever language stands
    // first in textLanguages serves the readers of all languages not listed.
    return 0;
}

// Gives the form of systemText in a column, or systemText itself when the column selects no
// translation or the text has no row. In those cases the very pointer passed in comes back, so the
// result lives only as long as the caller's text; a translation lives as long as the program. A
// caller that keeps the result should assume the shorter life, and must not free it as though it
// were a new copy.
const char* textIn(const char* systemText, int column) {
    // Any column outside the table means the system's text, not only the -1 of textColumn, so the
    // index used below is always within the forms. The size is converted to int so that a signed
    // column is compared with a signed limit. Returning here also spares the lookup, and with it
    // the building of the index, in a run that uses the system's texts.
    if (column < 0 || column >= static_cast<int>(textColumns)) return systemText;
    const TextRow* row = findRow(systemText);
    // A text without a row is passed through unchanged and nothing is reported. That suits formats
    // with nothing to translate, such as the "%s" that reportError uses, which need no row. It
    // also means that a forgotten row shows only as a Russian line among translated ones.
    return row ? row->forms[column] : systemText;
}

namespace {

// Holds the column that localText uses for the whole run. It returns a reference so that
// useTranslationsByDefault can replace the value, while localText only reads it. The variable sits
// inside a function so that it is set when first needed, and not at program start, where its order
// relative to the static objects of other source files would be undefined. It is a plain int
// without a lock: only its initialisation is guarded by the language, so a change belongs before
// other threads begin to print.
int& runColumn() {
    // The language is asked once, on the first call. A later change of the language does not move
    // the column, so the lines of one run stay in one language unless useTranslationsByDefault is
    // called between them.
    static int column = textColumn(messageLanguage());
    return column;
}

}  // namespace

// Translates a text for the current run. vformatMessage and vformatWhole call it on the format
// before the arguments are filled in, and this order is required: "Загрузка %s из %s" has a row,
// while the finished line with two file names in it has none. The arguments are not translated by
// this step; a word passed for a %s appears as the caller supplied it. vformatWhole calls it
// twice, once to measure and once to write, and relies on both calls giving the same text, so the
// column must not change between them.
const char* localText(const char* systemText) { return textIn(systemText, runColumn()); }

// Makes the translations the default for a run whose language value is not a language code. With
// "C" the column would be -1, and this call makes it 0; "ru" stays at -1, a listed language keeps
// its own column, and another code keeps the 0 it already had. It should be called before the
// first text is fetched, since texts fetched earlier have already been chosen by the old column. A
// repeated call does no harm, because the result is worked out from the language and not from the
// column in force.
void useTranslationsByDefault() {
    const std::string& language = messageLanguage();
    const int column = textColumn(language);
    // A negative column has two causes, so "ru" is asked for first: Russian keeps the system's
    // texts, and only the remaining negative case, a value that is no language code, is raised to
    // 0. Testing the column alone would give Russian readers the translation. If this is the first
    // use of runColumn, the call initialises the variable from the language in the usual way, and
    // the assignment then replaces that value.
    runColumn() = language == "ru" ? -1 : column < 0 ? 0 : column;
}
