// CMimeMessage: splits a received mail message into its MIME parts and decodes each part into a
// file of its own, for the mail import.
//
//   CMimeMessage message;
//   if (message.OpenInput(messagePath) == 0 && message.IsRecognised() && message.Parse() == 0) {
//       for (int i = 0; i < message.GetPartCount(); ++i) {
//           std::string name, type;
//           message.GetPartName(i, name);            // a display name, never a path
//           message.GetPartContentType(i, type);     // "text/plain", "Text/Plain" when none given
//           platform::File out = platform::CreateTemporaryFile(folder);
//           message.ExtractPart(i, out.Path());      // the decoded bytes
//       }
//   }
//   message.CloseInput();
//
// The codec works on files: the message is a file (the import writes the received text to a
// temporary one first) and each extracted part goes to a file the caller names. The caller always
// names it: a part's own name comes from the sender and never becomes a path.
//
// What is parsed. A message is recognised as MIME when its header (up to the first empty line)
// holds "MIME-Version: 1.0". A part's Content-type and Content-transfer-encoding are looked for
// only in its own header, at line starts, in any letter case, folded lines joined, so that text
// in a part's data (a forwarded message, a pasted header) never changes how the part is read. A
// multipart entity is split at its delimiter lines, "--" and the boundary at a line start,
// followed by "--" (the closing one), or by blanks and CR LF: boundary "b" never splits at
// "--bx". A multipart part is split again by its own boundary, its parts taking its place, to a
// depth of 4; alternative text inside a mixed message so gives a text/plain and a text/html part.
// A part that the message ends inside, without a closing delimiter, runs to the message's end
// rather than being lost. At most kMaxParts parts are kept; the rest of a message is passed over.
//
// Names. A part's file name is its Content-Disposition's filename, else its Content-Type's name:
// for each the RFC 2231 extended value (filename*, or its numbered pieces filename*0*, ...) when
// it reads, else the plain value with its RFC 2047 encoded words decoded (EncodedWords.h). The
// name is UTF-8; '/' and control bytes are made '_' after decoding, and it is cut to
// kMaxNameLength bytes on a character boundary.
//
// Decoding. Base64 passes over every byte outside its alphabet and stops at "="; a last group of
// 2 or 3 characters gives 1 or 2 bytes. Quoted-Printable takes "=" with two hexadecimal digits
// in either case as that byte, "=" before a blank, tab, CR or LF as a soft line break (the rest
// of the line is dropped), and copies "=" before anything else. BinHex 4.0 parts are counted and
// named but not decoded (ExtractPart -1). Every other encoding is copied unchanged.
//
// The composing side of the codec is not built: nothing in the program composes MIME mail (the
// outgoing mail is plain text), so Compose answers -1.
//
// Results are small integers, as listed with each operation; nothing is shown. Only one thread
// uses a codec at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/File.h"

// A list of input files, one output file and one input file, with whole-file copies into and out
// of them: the base of the codecs.
class CFileListCodec {
public:
    CFileListCodec() = default;
    CFileListCodec(const CFileListCodec&) = delete;
    CFileListCodec& operator=(const CFileListCodec&) = delete;
    virtual ~CFileListCodec();

    // Forgets the listed files.
    virtual void ClearFiles();
    // Lists a file that can be opened for reading: 0; -1 when it cannot.
    virtual int AddFile(const std::string& name);
    // The base has no header lines: 0, nothing kept.
    virtual int AddHeaderLine(std::string_view line);
    // Writes every listed file, in order, into a new file at outputName: 0; -1 no files listed, -2
    // the output cannot be created, -3 it could not be written or closed.
    virtual int Compose(const std::string& outputName);
    virtual int GetHeaderLineCount();
    // Copies header line index into line: the base has none and gives an empty text, 0.
    virtual int GetHeaderLine(int index, std::string& line);
    // The base copies the whole input into fileName (ExtractInput); -1 without a name.
    virtual int ExtractPart(int index, const std::string& fileName);
    virtual int GetPartCount();
    virtual int IsRecognised();
    // Opens the input: 0; -1 when one is open already, -2 when it cannot be opened.
    virtual int OpenInput(const std::string& name);
    // 0; -1 when none is open.
    virtual int CloseInput();
    virtual int Parse();

protected:
    // Appends the file at path to the output: 0; 1 no output open, 2 the file cannot be opened,
    // 3 a read or write failed.
    int AppendFile(const std::string& path);
    // Copies the whole input into a new file at name: 0; -1 no input, -2 the file cannot be
    // created or written.
    int ExtractInput(const std::string& name);

    std::vector<std::string> files_;
    platform::File output_;
    uint64_t outputSize_ = 0;
    platform::File input_;
};

// Transfer encodings, the same numbers in both directions.
enum MimeEncoding : int {
    kMime7Bit = 0,  // also every encoding not recognised
    kMime8Bit = 1,
    kMimeBase64 = 2,
    kMimeQuotedPrintable = 3,
    kMimeBinary = 4,
    kMimeBinHex40 = 5,
    kMimeMultipart = 6,  // parsed only
};

class CMimeMessage : public CFileListCodec {
public:
    // The most parts one message gives, and the deepest nesting of multipart parts that is split.
    static constexpr size_t kMaxParts = 1000;
    static constexpr int kMaxDepth = 4;
    // The largest message the codec opens: above the largest the mail import fetches.
    static constexpr uint64_t kMaxInputSize = 64ull << 20;
    // The most bytes of a part's name kept.
    static constexpr size_t kMaxNameLength = 255;

    CMimeMessage() = default;
    ~CMimeMessage() override;

    // Not built (see above): -1.
    int Compose(const std::string& outputName) override;

    // Decodes part index into the file at fileName, created or emptied: 0; -1 without input or for
    // a BinHex 4.0 part, -2 when fileName is empty or the file cannot be created or written, -10
    // for an index beyond the parts.
    int ExtractPart(int index, const std::string& fileName) override;
    // The number of parsed parts (0 before Parse); -1 without input.
    int GetPartCount() override;
    // 1 when the input's header holds "MIME-Version: 1.0", else 0.
    int IsRecognised() override;
    // Whether a message of this text would be recognised: so that a caller can tell a MIME
    // message from plain text before it writes the file the codec reads.
    static bool IsMimeText(std::string_view text);
    // Opens the message file and reads it: 0; -1 when one is open already, -2 when it cannot be
    // opened or read, or is larger than kMaxInputSize.
    int OpenInput(const std::string& name) override;
    // Closes the input and forgets the parts: 0; -1 when none is open.
    int CloseInput() override;
    // Splits the input into parts: 0; -1 without input, -2 not recognised, -3 a multipart message
    // without a boundary.
    int Parse() override;

    // Each: 0, the text copied; -1 without input, -2 for an index beyond the parts.
    // The part's file name (see "Names" above), with '/' and control bytes turned into '_'.
    int GetPartName(int index, std::string& name);
    // The part's content type as written ("text/plain"), "Text/Plain" for a part without one.
    int GetPartContentType(int index, std::string& type);
    // The part's MimeEncoding; -1 without input, -2 for an index beyond the parts.
    int GetPartEncoding(int index);

private:
    struct Part {
        std::string name;
        std::string contentType;
        std::string charset;
        std::string macType;
        int encoding = kMime7Bit;
        size_t dataOffset = 0;
        size_t dataLength = 0;
    };

    // Reads the entity at [offset, offset + length): a multipart one is split (depth permitting)
    // into parts of its own, any other becomes one part. -3 for a multipart entity without a
    // boundary when required is set.
    int ParseEntity(size_t offset, size_t length, int depth, bool required);
    const Part* PartAt(int index, int& status) const;

    std::string data_;  // the whole message
    bool parsed_ = false;
    std::vector<Part> parts_;
};
