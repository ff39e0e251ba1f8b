// The dialog templates compiled into the program, and the generator that compiles them.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <QComboBox>
#include <QListWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/qt/DialogTemplate.h"
#include "platform/qt/TemplateBuilder.h"
#include "support/TempDir.h"

namespace {

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogTemplate;
using platform::FindControl;
using platform::FindDialogTemplate;

// A control is looked up by dialog and id together, since ids such as 1, 2 and 1011 recur from
// dialog to dialog. Its place and size are not compared.
struct ExpectedControl {
    int dialog;
    int id;
    ControlKind kind;
    uint32_t style;  // flags that must be set
    const char* text;
};

// The controls the program's code addresses, as it expects to find them.
TEST(WindowLayerDialogTemplateTest, TheProgramsDialogsHaveTheirControls) {
    using namespace platform;
    const ExpectedControl expected[] = {
        {132, 1011, ControlKind::Static, kStyleCenter, "Welcome to Korrin Web"},
        {132, 1010, ControlKind::Static, 0,
         "Please enter your user name and password for the file:"},
        {132, 1008, ControlKind::Edit, 0, ""},
        {132, 1009, ControlKind::Edit, kStylePassword, ""},
        {132, 1, ControlKind::Button, kStyleDefault, "OK"},
        {132, 2, ControlKind::Button, 0, "Cancel"},
        {135, 1014, ControlKind::Static, 0,
         "The file is password protected. Please enter the password below."},
        {135, 1013, ControlKind::Edit, kStylePassword, ""},
        {135, 1, ControlKind::Button, kStyleDefault, "OK"},
        {135, 2, ControlKind::Button, 0, "Cancel"},
        {136, 1015, ControlKind::Static, kStyleCenter, "Please enter the old password."},
        {136, 1016, ControlKind::Edit, kStylePassword, ""},
        {136, 1, ControlKind::Button, kStyleDefault, "OK"},
        {136, 2, ControlKind::Button, 0, "Cancel"},
        {221, 1011, ControlKind::Static, kStyleCenter, "Welcome to Korrin Web"},
        {221, 1010, ControlKind::Static, 0, "You are currently logged in as user 'admin'."},
        {221, 1012, ControlKind::Static, 0,
         "This user has no password. For security reasons, you should set one."},
        {221, 1013, ControlKind::Static, 0,
         "You will be prompted for a user name and password the next time you open this "
         "project."},
        {221, 1, ControlKind::Button, kStyleDefault, "OK"},
        {234, 1294, ControlKind::Static, kStyleCenter, ""},
        {281, 1405, ControlKind::Edit, 0, ""},
        {281, 1, ControlKind::Button, kStyleDefault, "OK"},
        {281, 2, ControlKind::Button, 0, "Cancel"},
        {100, 1314, ControlKind::Static, kStyleRight, ""},
        {100, 1, ControlKind::Button, kStyleDefault, "OK"},
    };
    // A missing dialog or control stops the test at once, because the lines after it go through
    // the pointer. A wrong kind, style or text is reported and the loop goes on, so one run lists
    // every such difference up to a missing entry.
    for (const ExpectedControl& e : expected) {
        const DialogTemplate* dialog = FindDialogTemplate(e.dialog);
        ASSERT_NE(dialog, nullptr) << e.dialog;
        const DialogControl* control = FindControl(*dialog, e.id);
        ASSERT_NE(control, nullptr) << e.dialog << "/" << e.id;
        EXPECT_EQ(control->kind, e.kind) << e.dialog << "/" << e.id;
        // Masking with the expected flags lets a control carry further ones. A row with 0
        // therefore passes whatever the control's style is.
        EXPECT_EQ(control->style & e.style, e.style) << e.dialog << "/" << e.id;
        EXPECT_EQ(control->text, e.text) << e.dialog << "/" << e.id;
    }
}

TEST(WindowLayerDialogTemplateTest, CaptionsSizesAndFonts) {
    struct Expected {
        int id;
        const char* caption;
        bool noCaption;
        const char* font;
    };
    const Expected expected[] = {
        {100, "", true, "Arial"},
        {132, "Logon", false, "MS Sans Serif"},
        {135, "Enter Password", false, "MS Sans Serif"},
        {136, "Set Password", false, "MS Sans Serif"},
        {221, "New Project File Instructions", false, "MS Sans Serif"},
        {234, "", true, "MS Sans Serif"},
        {281, "TCI/IP Port Number", false, "MS Sans Serif"},
    };
    for (const Expected& e : expected) {
        const DialogTemplate* dialog = FindDialogTemplate(e.id);
        ASSERT_NE(dialog, nullptr) << e.id;
        EXPECT_EQ(dialog->caption, e.caption) << e.id;
        // The flag is compared in both directions: a dialog with a title must not have it, and the
        // two without a title must.
        EXPECT_EQ((dialog->style & platform::kDialogNoCaption) != 0, e.noCaption) << e.id;
        EXPECT_EQ(dialog->fontFace, e.font) << e.id;
        EXPECT_EQ(dialog->fontPoints, 8) << e.id;
    }

    // The status window: 167 x 46 units, its one line across the whole width 19 units down.
    const DialogTemplate& status = *FindDialogTemplate(234);
    EXPECT_EQ(status.width, 167);
    EXPECT_EQ(status.height, 46);
    const DialogControl& line = *FindControl(status, 1294);
    EXPECT_EQ(line.rect.x, 0);
    EXPECT_EQ(line.rect.y, 19);
    EXPECT_EQ(line.rect.width, 167);

    // The port dialog explains itself.
    bool explained = false;
    // The explanation is searched for by its text, so the test does not depend on the label's id.
    // The |= keeps an early match when later controls differ.
    for (const DialogControl& control : FindDialogTemplate(281)->controls) {
        explained |= control.text ==
                     "Each instance of Korrin Web requires a unique TCP/IP port number on which "
                     "to listen for web requests from the cgi.";
    }
    EXPECT_TRUE(explained);
}

TEST(WindowLayerDialogTemplateTest, TableIsSortedAndLookupsMiss) {
    const auto all = platform::DialogTemplates();
    // Strictly less also rules out an id that occurs twice. Starting at 1 gives each entry a
    // predecessor to compare with.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].id, all[i].id);
    // 99 lies just below 100, which the table has, so a lookup that settled for the next greater
    // id would be caught here.
    EXPECT_EQ(FindDialogTemplate(99), nullptr);
    EXPECT_EQ(FindDialogTemplate(0), nullptr);
    // Unaddressed labels are not found by their shared id.
    EXPECT_EQ(FindControl(*FindDialogTemplate(132), platform::kIdStatic), nullptr);
    EXPECT_EQ(FindControl(*FindDialogTemplate(132), 4242), nullptr);
}

// The generator run on files of its own. Its path comes from the build (KORRIN_DLGGEN) or the
// environment variable of that name.
class WindowLayerDialogGeneratorTest : public testing::Test {
protected:
    // The environment variable is read second and so wins over the path built in. With neither,
    // the test is skipped rather than failed, and its body does not run.
    void SetUp() override {
#ifdef KORRIN_DLGGEN
        generator_ = KORRIN_DLGGEN;
#endif
        if (const char* path = std::getenv("KORRIN_DLGGEN")) generator_ = path;
        if (generator_.empty()) GTEST_SKIP() << "KORRIN_DLGGEN names no korrin_dlggen";
    }

    // Runs the generator on the inputs (file name, contents); its exit status, messages in
    // errors_.
    int Run(const std::vector<std::pair<std::string, std::string>>& inputs) {
        // The output path comes first and the inputs follow in the order given, which lets a test
        // hand them over unsorted. The single quotes keep a path with spaces as one argument of
        // the shell.
        std::string command = "'" + generator_ + "' '" + dir_.File("out.cpp") + "'";
        for (const auto& [name, contents] : inputs) {
            // Binary mode passes tabs and carriage returns on unchanged. The stream is closed at
            // the end of each round of the loop, so every input is completely written before the
            // command runs.
            std::ofstream file(dir_.File(name), std::ios::binary);
            file << contents;
            command += " '" + dir_.File(name) + "'";
        }
        // The redirection empties the file first, so errors_ holds the messages of the latest run
        // and none from a run before it.
        command += " 2>'" + dir_.File("errors") + "'";
        const int status = std::system(command.c_str());
        std::ifstream errors(dir_.File("errors"));
        std::stringstream text;
        text << errors.rdbuf();
        errors_ = text.str();
        // A command that did not exit normally gives -1. Real exit statuses are 0 to 255, so the
        // two cannot be confused, and the tests that expect a failure take either; they look at
        // the messages as well.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Gives an empty string when there is no output file, so a search in it fails and the test
    // prints nothing more than that.
    std::string Output() const {
        std::ifstream file(dir_.File("out.cpp"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool OutputExists() const { return std::ifstream(dir_.File("out.cpp")).good(); }

    // Each test has a fixture object and so a directory of its own, but several runs within one
    // test share it, together with the files already there.
    TempDir dir_;
    std::string generator_;
    std::string errors_;
};

const char kHeader[] = "dialog\t7\ncaption\tSeven\nsize\t100\t50\nfont\tMS Sans Serif\t8\n";

TEST_F(WindowLayerDialogGeneratorTest, FaultsStopTheBuildAtTheirLine) {
    struct Fault {
        const char* name;
        std::string contents;
        const char* line;     // ":N:"
        const char* message;  // a part of the message
    };
    const Fault faults[] = {
        {"no dialog line", "caption\tX\n", ":1:", "must begin with \"dialog\""},
        {"unknown kind", std::string(kHeader) + "control\t1\tslider\t-\t1\t1\t10\t10\n", ":5:",
         "unknown control kind \"slider\""},
        {"unknown style", std::string(kHeader) + "control\t1\tedit\tpasword\t1\t1\t10\t10\n",
         ":5:", "unknown control style \"pasword\""},
        {"id twice",
         std::string(kHeader) + "control\t1\tbutton\t-\t1\t1\t10\t10\tOK\n\n"
                                "control\t1\tbutton\t-\t20\t1\t10\t10\tOK\n",
         ":7:", "control id 1 given twice"},
        {"outside the dialog", std::string(kHeader) + "control\t1\tedit\t-\t95\t1\t10\t10\n",
         ":5:", "width 10 is outside 1..5"},
        {"missing font", "dialog\t7\ncaption\tSeven\nsize\t100\t50\n", ":3:", "no \"font\" line"},
        {"bad escape", std::string(kHeader) + "control\t1\tstatic\t-\t1\t1\t10\t10\tbad \\q\n",
         ":5:", "unknown escape \\q"},
        {"short control", std::string(kHeader) + "control\t1\tstatic\t-\t1\t1\t10\n", ":5:",
         "\"control\" takes"},
        {"unknown line", std::string(kHeader) + "colour\tred\n", ":5:", "unknown line"},
        {"item before its box",
         std::string(kHeader) + "item\t3\tHigh\ncontrol\t3\tcombo\t-\t1\t1\t10\t10\n", ":5:",
         "which no control line before it has"},
        {"item of a button",
         std::string(kHeader) + "control\t3\tbutton\t-\t1\t1\t10\t10\nitem\t3\tHigh\n", ":6:",
         "which is no box"},
        {"item without text", std::string(kHeader) + "control\t3\tlist\t-\t1\t1\t10\t10\nitem\t3\n",
         ":6:", "\"item\" takes"},
        {"two names", "dialog\t7\nname\tA\nname\tB\n", ":3:", "a second \"name\" line"},
        {"name of two words", "dialog\t7\nname\tTWO WORDS\n", ":2:", "\"name\" takes one word"},
    };
    for (const Fault& fault : faults) {
        EXPECT_NE(Run({{"7.dlg", fault.contents}}), 0) << fault.name;
        EXPECT_NE(errors_.find(std::string("7.dlg") + fault.line), std::string::npos)
            << fault.name << ": " << errors_;
        EXPECT_NE(errors_.find(fault.message), std::string::npos) << fault.name << ": " << errors_;
        // A faulty input must leave no table behind that a build could go on to compile. The cases
        // share one directory, so this holds for all the runs up to here.
        EXPECT_FALSE(OutputExists()) << fault.name;
    }
}

TEST_F(WindowLayerDialogGeneratorTest, ACustomControlCarriesItsWindowClass) {
    // The window class follows the colon in the kind field. The line gives no text, so the table
    // has an empty text and the class after it.
    const std::string pane = std::string(kHeader) + "control\t1308\tcustom:KNPageView\t-\t0\t0\t50\t20\n";
    ASSERT_EQ(Run({{"7.dlg", pane}}), 0) << errors_;
    EXPECT_NE(Output().find("{1308, static_cast<ControlKind>(9), 0u, {0, 0, 50, 20}, \"\"sv, "
                            "\"KNPageView\"sv}"),
              std::string::npos)
        << Output();
    // A custom control that names no class is refused.
    EXPECT_NE(Run({{"8.dlg", std::string(kHeader) + "control\t1\tcustom:\t-\t0\t0\t5\t5\n"}}), 0);
}

TEST_F(WindowLayerDialogGeneratorTest, NamesItemsAndDroppedFilesReachTheTable) {
    // The file spells the second item as Low \"x\", with the backslashes in it. In the table the
    // quotes are escaped again, as they stand inside a C++ string literal there.
    const std::string pane = "dialog\t7\nname\tSEVENPANE\ncaption\tSeven\nsize\t100\t50\n"
                             "font\tMS Sans Serif\t8\n"
                             "control\t3\tcombo\tacceptfiles\t1\t1\t50\t40\n"
                             "item\t3\tHigh\nitem\t3\tLow \\\"x\\\"\n";
    ASSERT_EQ(Run({{"7.dlg", pane}}), 0) << errors_;
    const std::string output = Output();
    EXPECT_NE(output.find("constexpr std::string_view kItems7_3[] = {\n    \"High\"sv,\n"
                          "    \"Low \\\"x\\\"\"sv,\n};"),
              std::string::npos)
        << output;
    // The control has the one style acceptfiles, so 8192 is that flag alone. Its entries stand in
    // an array named after the dialog and the control, kItems7_3, and the row refers to it.
    EXPECT_NE(output.find("{3, static_cast<ControlKind>(6), 8192u, {1, 1, 50, 40}, \"\"sv, \"\"sv, "
                          "kItems7_3}"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("8, kControls7, \"SEVENPANE\"sv}"), std::string::npos) << output;

    const std::string other = "dialog\t8\nname\tSEVENPANE\ncaption\tEight\nsize\t10\t10\n"
                              "font\tArial\t8\n";
    // The second dialog has an id of its own and no other fault, so the shared name is what makes
    // this run fail.
    EXPECT_NE(Run({{"7.dlg", pane}, {"8.dlg", other}}), 0);
    EXPECT_NE(errors_.find("dialog name SEVENPANE given twice"), std::string::npos) << errors_;
}

TEST(WindowLayerDialogTemplateTest, ABoxStartsWithItsItemsAndAFileTakerAcceptsDrops) {
    constexpr std::string_view items[] = {"High", "Low"};
    // Both boxes get the same entries, but the combo box alone has a text and the accept flag. The
    // list box shows that dropping stays off without the flag.
    const platform::DialogControl controls[] = {
        {3, platform::ControlKind::ComboBox, platform::kStyleAcceptFiles, {1, 1, 50, 40}, "Low", {},
         items},
        {4, platform::ControlKind::ListBox, 0, {1, 20, 50, 20}, {}, {}, items},
    };
    platform::DialogTemplate dialog;
    dialog.id = 7;
    dialog.width = 100;
    dialog.height = 50;
    dialog.fontFace = "MS Sans Serif";
    dialog.fontPoints = 8;
    dialog.controls = controls;
    QWidget host;
    const platform::ControlMap map = platform::TemplateBuilder(dialog).Build(host);
    auto* combo = map.Find<QComboBox>(3);
    auto* list = map.Find<QListWidget>(4);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "Low");  // the text picks among the entries
    EXPECT_TRUE(combo->acceptDrops());
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "High");
    EXPECT_FALSE(list->acceptDrops());
    // A template may lack a name, as the one in kHeader does, so a lookup by an empty name must
    // not be answered with one of those.
    EXPECT_EQ(platform::FindDialogTemplate(std::string_view()), nullptr);
    EXPECT_EQ(platform::FindDialogTemplate("NO SUCH TEMPLATE"), nullptr);
}

TEST_F(WindowLayerDialogGeneratorTest, DialogIdGivenTwiceFails) {
    // The file names differ and the contents are the same, so the clash is found by the id inside
    // the files.
    EXPECT_NE(Run({{"a.dlg", kHeader}, {"b.dlg", kHeader}}), 0);
    EXPECT_NE(errors_.find("dialog id 7 given twice"), std::string::npos) << errors_;
    EXPECT_FALSE(OutputExists());
}

TEST_F(WindowLayerDialogGeneratorTest, WritesTheTemplatesSortedById) {
    // This input gathers what the format tolerates: a comment line, a carriage return before the
    // newline, an empty caption, and id -1 on two controls where a repeated 1 is a fault.
    // "center,nowrap" comes out as 2049, which is 2048 + 1. The tab in the text is written as
    // \011: three octal digits end the escape, whereas a hexadecimal one would take in the "a" of
    // "and".
    const std::string second =
        "# comment\r\ndialog\t3\ncaption\nstyle\tnocaption\nsize\t80\t40\nfont\tArial\t9\n"
        "control\t-1\tstatic\tcenter,nowrap\t0\t\t\t0\t80\t8\tTab\\tand \\\"quotes\\\"\n"
        "control\t-1\tstatic\t-\t0\t10\t80\t8\n";
    // Dialog 7 is given first, so output in the order of the inputs would fail the comparison of
    // positions below.
    ASSERT_EQ(Run({{"7.dlg", kHeader}, {"3.dlg", second}}), 0) << errors_;
    const std::string output = Output();
    const size_t three = output.find("{3, \"\"sv, 1u, 80, 40, \"Arial\"sv, 9, kControls3}");
    // A dialog without controls gets {} in place of the name of an array.
    const size_t seven = output.find("{7, \"Seven\"sv, 0u, 100, 50, \"MS Sans Serif\"sv, 8, {}}");
    ASSERT_NE(three, std::string::npos) << output;
    ASSERT_NE(seven, std::string::npos) << output;
    EXPECT_LT(three, seven);
    // Runs of tabs separate fields; the text keeps its escapes' bytes.
    EXPECT_NE(output.find("{-1, static_cast<ControlKind>(0), 2049u, {0, 0, 80, 8}, "
                          "\"Tab\\011and \\\"quotes\\\"\"sv}"),
              std::string::npos)
        << output;
}

}  // namespace
