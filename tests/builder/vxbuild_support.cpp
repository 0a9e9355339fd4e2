// Running vxbuild as a process in a fresh directory and comparing its bytes.
#include "builder/vxbuild_support.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "platform/text/cp866.h"
#include "support/shell.h"

namespace fs = std::filesystem;

using vxtest::shellQuote;

// Runs vxbuild as a child process for the tests and builds the texts and bytes they expect from
// it. The run goes through a shell command whose output, errors and exit status land in files of a
// scratch directory and are read back into the result. Expected text is written in UTF-8 with LF
// and turned into CP866 with CR LF for comparison. The library image is put together field by
// field from small writers, with its own computation of the name hash.
RunResult runVxbuild(const fs::path& cwd, const std::vector<std::string>& args,
                     const std::vector<std::string>& env) {
    // Kept apart from cwd so that the captured files do not appear among those vxbuild works on.
    TempDir scratch;
    // env takes each NAME=value as a quoted argument, and with none it simply runs the command, so
    // an empty list needs no special case.
    std::string cmd = "cd " + shellQuote(cwd.string()) + " && env";
    for (const auto& e : env) cmd += " " + shellQuote(e);
    // A new session has no controlling terminal, so vxbuild cannot reach the one the tests run in;
    // -w waits for it and passes on its exit status.
    cmd += " setsid -w " + shellQuote(VXBUILD_PATH);
    for (const auto& a : args) cmd += " " + shellQuote(a);
    // The status goes to a file, so the shell itself ends with the status of echo: if vxbuild
    // exits with 2, rc holds 2 and std::system still returns 0.
    cmd += " </dev/null >" + shellQuote(scratch.file("out")) + " 2>" +
           shellQuote(scratch.file("err")) + "; echo $? >" + shellQuote(scratch.file("rc"));
    int rc = std::system(cmd.c_str());
    RunResult r;
    r.out = scratch.read("out");
    // vxbuild writes nothing to standard error but a failed check (or a sanitizer's report).
    std::string err = scratch.read("err");
    // Records a failure without ending the run, so the caller still gets the output and status.
    if (!err.empty()) ADD_FAILURE() << "standard error of vxbuild:\n" << err;
    std::string code = scratch.read("rc");
    // -1 means the shell failed or left no status, which no exit code of vxbuild can be.
    r.status = (rc == 0 && !code.empty()) ? std::atoi(code.c_str()) : -1;
    return r;
}

std::string cp866Bytes(std::string_view utf8) { return cp866::fromUtf8(utf8); }

// Expects bare LF: "a\nb" becomes "a\r\nb", but a CR already present would be doubled.
std::string dosText(std::string_view utf8) {
    std::string bytes = cp866::fromUtf8(utf8), out;
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Makes CR visible as the two characters \r, while LF still breaks the line, so a difference in
// line ends shows in a failure message.
std::string readable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (c == '\r') out += "\\r";
        else out += std::string_view(&c, 1);
    }
    return cp866::toUtf8(out);
}

std::string bannerText() { return "\nVXBUILD 1.04  Построитель справочников Vexor. (c) Команда Vexor\n"; }

std::string usageText() {
    return bannerText() +
           "Создание и обработка Vexor\n"
           "vxbuild [-@Spec] [-команда VXLib|-!List]\n"
           "где\n"
           " VXLib имя файла справочника\n"
           "-@Spec файл описания спецификации     -!List файл список справочников\n"
           "команда:\n"
           "-a создать/обновить спецификацию      -r обновить все ссылки\n"
           "-i информация об справочнике          -o листинг источников\n"
           "-u обновить/добавить ссылки SrcFile   -d удалить ссылки на SrcFile\n"
           "-p склеить справочники из списка      -fFileName вывод справки в FileName\n"
           "-sSrcFile имя источника               -s!ListSrc файл список источников\n"
           "-k[\"]Word[\"] поиск справки на Word    -b слово из Clipboard Windows\n"
           "-lnn номер строки в SrcFile           -cnn номер колонки в SrcFile\n"
           "\n Полную информацию о 'Vexor' читайте в файлах *.TXT\n"
           " дистрибутива.\n"
           "Примеры:\n"
           "VXBUILD -sMySrc.asm -l1234 -c12 -!FLIB.QZL  Помощь по слову под курсором\n"
           "VXBUILD -u -s!asm.lst ASMREF.QZ  Обновить ссылки на файлы из списка asm.lst\n"
           "VXBUILD -@CSPEC.QZ -a CLIB.QZ    Создать/изменить спецификацию CLIB.QZ\n";
}

// An empty subject drops its line altogether instead of leaving a blank one.
std::string reportText(const std::string& subject, const char* errorUtf8) {
    std::string r = "\n********************\n";
    if (!subject.empty()) r += subject + "\n";
    return r + "Ошибка: " + errorUtf8 + "\n";
}

std::string expand(std::string_view text, const std::string& dir) {
    std::string out(text);
    // The search goes on behind the inserted text, so a {D} inside dir is not expanded again and
    // the loop ends.
    for (std::size_t at = out.find("{D}"); at != std::string::npos; at = out.find("{D}", at + dir.size()))
        out.replace(at, 3, dir);
    return out;
}

void setLocalTime(const fs::path& file, int year, int month, int day, int hour, int minute,
                  int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets mktime decide whether summer time applies on that date.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

// DOS time keeps seconds in steps of two: 13:45:31 gives 13<<11 | 45<<5 | 15 = 0x6DAF, the same as
// 13:45:30.
std::uint16_t packedTime(int hour, int minute, int second) {
    return static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
}

// Seven bits for the year cover 1980 to 2107; 2024-03-15 gives 44<<9 | 3<<5 | 15 = 0x586F.
std::uint16_t packedDate(int year, int month, int day) {
    return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

namespace {

// Writes the low byte first whatever the host's byte order, and drops bits above the sixteenth.
void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Writes exactly width bytes: longer text is cut, shorter is filled with NULs, and text of full
// width has no terminator.
void putField(std::string& out, const std::string& text, std::size_t width) {
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    out += field;
}

}  // namespace

std::uint16_t expectedNameHash(const std::string& name) {
    std::uint16_t h = 0;
    for (char c : name) {
        // The byte is sign-extended, so one from 0x80 up also flips the high half: 0x80 alone
        // gives 0xFF80, rotated to 0xFF01.
        h ^= static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
        h = static_cast<std::uint16_t>((h << 1) | (h >> 15));
    }
    return h;
}

// The header takes 90 bytes and each source 88, so with two sources the keywords start at offset
// 266. Strings go in as given, without conversion.
std::string libraryImage(const LibSpec& spec, const std::vector<LibSource>& sources,
                         const std::vector<LibKeyword>& keywords, std::uint16_t damage) {
    std::string out = "VX";
    put16(out, 0xFF62);
    put16(out, 0x0104);
    put16(out, static_cast<unsigned>(keywords.size()));
    put16(out, static_cast<unsigned>(sources.size()));
    putField(out, spec.beginMark, 16);
    out += spec.keyWordOn;
    out += spec.keyWordOff;
    putField(out, spec.refComment, 46);
    put16(out, damage);
    out.append(14, '\0');
    for (const LibSource& s : sources) {
        put16(out, s.fileTime);
        put16(out, s.fileDate);
        put32(out, static_cast<std::uint32_t>(s.fileSize));
        putField(out, s.fileName, 80);
    }
    for (const LibKeyword& k : keywords) {
        put16(out, k.sourceIndex);
        put32(out, static_cast<std::uint32_t>(k.position));
        // A keyword refers to its source by index from 0 and repeats the hash of its name; at()
        // throws if the index has no source.
        put16(out, expectedNameHash(sources.at(k.sourceIndex).fileName));
        // The length is a single byte, so a keyword may have at most 255 bytes.
        out += static_cast<char>(k.text.size());
        out += k.text;
    }
    return out;
}
