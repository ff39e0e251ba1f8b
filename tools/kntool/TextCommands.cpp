// kntool import and kntool export: defects in from a delimited text file, and the records of a
// table out to one, on a project opened and logged in to as the desktop program would, without a
// display. For users, scripts and the benchmark.
//
//   kntool import PROJECT LOGIN PASSWORD FILE [--comma] [--skip-first] [--numbers]
//                 [--template T.itm]
//   kntool export PROJECT LOGIN PASSWORD TABLE FILE [--comma] [--headings] [--template T.etm]
//
// The import reads the columns by the initial import map, or by the map of an import template;
// --comma and --skip-first set the delimiter and skip a heading line (over the template's).
// Without a template, a skipped first line that names a field in each column (as the export's
// --headings writes it) arranges the map by those names (HeadingLine.h). The Defect Number column
// is read only as the template says or with --numbers: a line carrying an existing defect's
// number then updates that defect, and another number is the new defect's. Without it the import
// says how many lines carried a number it did not read. The export writes every field of TABLE
// (a table code: dfct, user, ugrp, scfg, dflt, rprt, task), or the rows of an export template of
// that table. Both print what they did and end 0, or 1 with the reason. The program's mail
// exchange is installed, so the assignment notices an import queues are sent, or kept with the
// queues when the project closes.
#include <cstdio>
#include <string>
#include <vector>

#include "core/services/Services.h"
#include "document/DBDoc.h"
#include "exchange/MailExchange.h"
#include "exchange/mail/MailUi.h"
#include "exchange/text/BufferedFile.h"
#include "exchange/text/DelimitedImport.h"
#include "exchange/text/DelimitedLine.h"
#include "exchange/text/ExportSettings.h"
#include "exchange/text/HeadingLine.h"
#include "exchange/text/ImportSettings.h"
#include "exchange/text/TextExport.h"
#include "records/defects/DefectTable.h"
#include "tools/kntool/Commands.h"

namespace {

int Fail(const char* command, const std::string& message) {
    std::fprintf(stderr, "kntool %s: %s\n", command, message.c_str());
    return 1;
}

// The mail exchange for the time of one command.
class MailForCommand {
public:
    MailForCommand() : mail_(ui_) { Services().mail = &mail_; }
    ~MailForCommand() { Services().mail = nullptr; }

private:
    HeadlessMailUi ui_;
    CMailExchange mail_;
};

bool TableCodeOf(const std::string& text, uint32_t& code) {
    static const char* const kCodes[] = {"dfct", "user", "ugrp", "scfg", "dflt", "rprt", "task"};
    for (const char* known : kCodes) {
        if (text == known) {
            code = uint32_t(uint8_t(known[0])) << 24 | uint32_t(uint8_t(known[1])) << 16 |
                   uint32_t(uint8_t(known[2])) << 8 | uint8_t(known[3]);
            return true;
        }
    }
    return false;
}

}  // namespace

int RunImportCommand(const std::vector<std::string>& args) {
    const char* usage =
        "usage: kntool import PROJECT LOGIN PASSWORD FILE [--comma] [--skip-first] [--numbers]\n"
        "                     [--template T.itm]\n"
        "  --numbers reads the Defect Number column: a line carrying an existing defect's number\n"
        "  updates that defect, and any other number is the number of the defect the line adds.\n";
    if (args.size() < 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    ImportSettings& settings = GetImportSettings();
    bool comma = false, skipFirst = false, numbers = false, templated = false;
    for (size_t i = 4; i < args.size(); ++i) {
        if (args[i] == "--comma") {
            comma = true;
        } else if (args[i] == "--skip-first") {
            skipFirst = true;
        } else if (args[i] == "--numbers") {
            numbers = true;
        } else if (args[i] == "--template" && i + 1 < args.size()) {
            const int loaded = LoadImportTemplate(args[++i]);
            if (loaded == kTemplateWrongMagic) return Fail("import", args[i] + " is no import template");
            if (loaded != kTemplateOk) return Fail("import", args[i] + ": the template could not be read");
            templated = true;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (comma) settings.fieldDelimiter = ',';
    if (skipFirst) settings.ignoreFirstRecord = true;
    const std::string& file = args[3];

    uint32_t lines = 0;
    try {
        CBufferedReader reader(platform::File::Open(file, platform::OpenMode::ReadOnly));
        IndexDelimitedFile(reader, '\r', lines, settings.handleQuotes);
    } catch (const platform::FileException& e) {
        return Fail("import", file + ": " + e.what());
    }

    MailForCommand mail;
    CDBDoc document;
    if (!document.OpenProject(args[0], args[1], args[2])) return Fail("import", args[0] + ": cannot open it as " + args[1]);
    std::vector<std::string> headings;
    if (settings.ignoreFirstRecord && !templated && ReadFirstLineValues(file, settings, headings) &&
        ArrangeMapByHeadings(document.Defects(), headings, settings.map)) {
        std::printf("The first line names the columns: they are read by it.\n");
    }
    if (numbers) {
        for (FieldMapEntry& row : settings.map) {
            if (row.fieldCode == 1) row.enabled = 1;
        }
    }
    const ImportResult result =
        ImportDelimitedFile(document, file, settings.map.data(), settings.rowCount, settings.fieldDelimiter,
                            '\r', lines, settings.ignoreFirstRecord, settings.handleQuotes);
    document.Close();
    if (!result.opened) return Fail("import", file + ": cannot open it");
    std::printf("%s\n", ImportSummaryText(result).c_str());
    if (result.numbersNotRead != 0) {
        std::printf("%s\n", NumbersNotReadText(result, "--numbers reads it").c_str());
    }
    if (result.failedAtRecord != 0) {
        return Fail("import", "stopped at record " + std::to_string(result.failedAtRecord) + " by an error");
    }
    return 0;
}

int RunExportCommand(const std::vector<std::string>& args) {
    const char* usage = "usage: kntool export PROJECT LOGIN PASSWORD TABLE FILE [--comma] [--headings] [--template T.etm]\n";
    uint32_t table = 0;
    if (args.size() < 5 || !TableCodeOf(args[3], table)) {
        std::fputs(usage, stderr);
        return 2;
    }
    ExportSettings settings;
    settings.tableCode = table;
    settings.headings = false;
    bool comma = false, headings = false, templated = false;
    for (size_t i = 5; i < args.size(); ++i) {
        if (args[i] == "--comma") {
            comma = true;
        } else if (args[i] == "--headings") {
            headings = true;
        } else if (args[i] == "--template" && i + 1 < args.size()) {
            const int loaded = LoadExportTemplate(settings, args[++i]);
            if (loaded == kTemplateWrongMagic) return Fail("export", args[i] + " is no export template");
            if (loaded != kTemplateOk) return Fail("export", args[i] + ": the template could not be read");
            if (settings.tableCode != table) return Fail("export", args[i] + " is a template of another table");
            templated = true;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (comma) settings.fieldDelimiter = ',';
    if (headings) settings.headings = true;

    MailForCommand mail;
    CDBDoc document;
    if (!document.OpenProject(args[0], args[1], args[2])) return Fail("export", args[0] + ": cannot open it as " + args[1]);
    CRecordTable* source = document.GetTable(table);
    if (source == nullptr) {
        document.Close();
        return Fail("export", "the project has no table " + args[3]);
    }
    ExportRequest request;
    request.document = &document;
    request.path = args[4];
    request.tableCode = table;
    request.rows = templated ? settings.rows : ExportRowsOfTable(*source);
    request.fieldDelimiter = settings.fieldDelimiter;
    request.recordDelimiter = settings.recordDelimiter;
    request.headings = settings.headings;
    request.convertLineEnds = settings.convertLineEnds;
    const uint32_t written = ExportRecords(request);
    document.Close();
    if (written == 0) return Fail("export", "nothing was written to " + args[4]);
    std::printf("%u records of %s written to %s\n", written, args[3].c_str(), args[4].c_str());
    return 0;
}
