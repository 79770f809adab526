// Workbooks at the sizes that used to hurt: saving 200 000 merges, saving a
// merge over the whole sheet, and refusing a small file whose one sheet
// inflates to about 240 MB of cells. Prints seconds and the peak resident
// memory of each, the refusal measured in a child of its own.
//   workbook_bench [--mb N]   (the inflated sheet's size, default 240)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "workbook/workbook.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point &from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Report(const char *what, double s, long peakKb, const std::string &note) {
    std::printf("%-34s %8.3f s  %8.1f MB peak  %s\n", what, s, peakKb / 1024.0, note.c_str());
}

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void SaveMerges(const std::string &dir) {
    wb::Workbook b;
    wb::Sheet &s = b.Active();
    for (int r = 1; r <= 200000; ++r) {
        s.SetCell(r, 1, std::to_string(r));
        s.Merge({r, 1, r, 2});
    }
    const auto t = std::chrono::steady_clock::now();
    std::string err;
    const bool ok = b.Save(dir + "/merges.xlsx", &err);
    Report("save 200 000 merges", Seconds(t), PeakKb(), ok ? "saved" : err);
}

void SaveWholeSheetMerge(const std::string &dir) {
    wb::Workbook b;
    wb::Sheet &s = b.Active();
    for (int r = 1; r <= 2000; ++r)
        for (int c = 1; c <= 5; ++c) s.SetCell(r, c, std::to_string(r * c));
    s.Merge({1, 1, 1048576, 16384});
    const auto t = std::chrono::steady_clock::now();
    std::string err;
    const bool ok = b.Save(dir + "/whole.xlsx", &err);
    Report("save a merge A1:XFD1048576", Seconds(t), PeakKb(), ok ? "saved" : err);
}

void RefuseInflatedSheet(const std::string &dir, size_t mb) {
    const std::string path = dir + "/inflated.xlsx";
    std::fflush(stdout);
    // Built in a child of its own too, so the reader's peak is its own.
    if (fork() == 0) {
        std::string xml = "<worksheet><sheetData>";
        for (int r = 1; xml.size() < (mb << 20); ++r) {
            xml += "<row r=\"" + std::to_string(r) + "\">";
            for (const char *col : {"A", "B", "C", "D", "E", "F", "G", "H"})
                xml += std::string("<c r=\"") + col + std::to_string(r) + "\"><v>1</v></c>";
            xml += "</row>";
        }
        xml += "</sheetData></worksheet>";
        static const std::string book = "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>";
        static const std::string rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/s.xml\"/></Relationships>";
        int e = 0;
        zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &e);
        if (!z) _exit(1);
        for (const auto &[name, text] : {std::pair<const char *, const std::string *>{"xl/workbook.xml", &book},
                                         {"xl/_rels/workbook.xml.rels", &rels},
                                         {"xl/worksheets/s.xml", &xml}})
            zip_file_add(z, name, zip_source_buffer(z, text->data(), text->size(), 0), ZIP_FL_OVERWRITE);
        zip_close(z);
        _exit(0);
    }
    int built = 0;
    wait(&built);
    const pid_t pid = fork();
    if (pid == 0) {
        const auto t = std::chrono::steady_clock::now();
        std::string err;
        const bool opened = wb::Workbook::Open(path, &err) != nullptr;
        char what[64];
        std::snprintf(what, sizeof what, "open a %zu MB sheet", mb);
        Report(what, Seconds(t), PeakKb(), opened ? "opened" : err);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::remove(path.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    size_t mb = 240;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--mb") == 0) mb = std::strtoul(argv[i + 1], nullptr, 10);
    char tmpl[] = "/tmp/workbook_bench_XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir) return 1;
    // The refusal first, while this process is small: its child starts
    // with the parent's pages.
    RefuseInflatedSheet(dir, mb);
    SaveWholeSheetMerge(dir);
    SaveMerges(dir);
    std::remove((std::string(dir) + "/merges.xlsx").c_str());
    std::remove((std::string(dir) + "/whole.xlsx").c_str());
    rmdir(dir);
    return 0;
}
