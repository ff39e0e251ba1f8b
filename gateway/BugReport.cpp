// The public bug form: anyone reports a defect without logging in, and a page of the site's own
// choosing thanks the submitter.
//
// The form's variables are named by the defect tags; they go to the server as one tagged record
// (ReportBug), and on success the page the form names in "ReturnPage" is shown as it stands in the
// forms folder. Everything the form posts is checked before the server is asked, so a form that
// cannot be sent whole stores nothing: a value longer than a tagged record holds is refused rather
// than cut, and "ReturnPage" must name a plain file of the forms folder itself. The form is public,
// so "ReturnPage" is a stranger's text: a path, a hidden file or a symbolic link would let it show
// any file the gateway can read.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/containers/LineEnds.h"
#include "gateway/FieldCodecs.h"
#include "gateway/GatewayApp.h"
#include "gateway/PageSupport.h"
#include "gateway/TcpSocket.h"
#include "wire/ByteStream.h"
#include "wire/ReportBugMessages.h"
#include "wire/SessionMessages.h"
#include "wire/WireFields.h"
#include "wire/WireProtocol.h"

namespace {

using wire::WireStatus;

// The longest "ReturnPage": a file name as one directory entry holds it.
constexpr size_t kReturnPageLimit = 255;

constexpr const char* kMissingReturnPage =
    "Bug report added, but missing ReturnPage variable in HTML source. Contact the webmaster!";
// The server turns away reports that follow one another too closely.
constexpr const char* kSendAgainLater = "Please send your report again in a moment.";

// Whether name is one plain file name: no folder, no parent, no hidden file, nothing a path could
// be made of.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > kReturnPageLimit) return false;
    if (name.front() == '.') return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Whether path names a regular file itself, not through a symbolic link.
bool IsRegularFile(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The whole text of the regular file at path, never through a symbolic link (the file may have been
// swapped since it was looked at). Nothing when it cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path) {
    int handle;
    do {
        handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat status {};
    if (fstat(handle, &status) == 0 && S_ISREG(status.st_mode)) {
        text.emplace();
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(handle, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) text.reset();
            if (n <= 0) break;
            text->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(handle);
    return text;
}

}  // namespace

void CGatewayApp::HandleReportBug(GatewayRequest& request) { SubmitBugReport(request); }

void CGatewayApp::SubmitBugReport(GatewayRequest& request) {
    // A report is stored whole or not at all: a value longer than a field holds is refused.
    std::string tooLong;
    std::optional<wire::TaggedRecord> record =
        FormTaggedRecord(request, DefectTagTable, OverlongValue::Refuse, false, &tooLong);
    if (!record) {
        BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters),
                       "The field " + tooLong + " holds more than " +
                           std::to_string(wire::kTaggedValueLimit) + " bytes.");
        return;
    }

    const std::string* returnPage = FindFormValue(request.formVariables, "ReturnPage");
    std::string returnPath;
    if (returnPage != nullptr) {
        returnPath = request.formsDirectory + *returnPage;
        if (!IsPlainFileName(*returnPage) || !IsRegularFile(returnPath)) {
            BuildErrorPage(request, StatusCode(WireStatus::InvalidParameters));
            return;
        }
    }

    const WireStatus status = StatusExchange(request, wire::ReportBugRequest{std::move(*record)});
    if (status == WireStatus::OtherError) {
        BuildErrorPage(request, StatusCode(status), kSendAgainLater);
        return;
    }
    if (status != WireStatus::NoError) {
        BuildErrorPage(request, StatusCode(status));
        return;
    }
    // The report is stored whatever follows.
    if (returnPage == nullptr) {
        BuildErrorPage(request, StatusCode(WireStatus::NoError), kMissingReturnPage);
        return;
    }
    // The site's page as it stands: nothing in it is filled. When it cannot be read, no page is
    // made and the bare one follows.
    if (std::optional<std::string> text = ReadRegularFile(returnPath)) request.page = std::move(*text);
}
