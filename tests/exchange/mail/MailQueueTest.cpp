// The mail queues and their files: the exact bytes, round trips at and past the old limits,
// damaged files, the private folder and a failed save.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exchange/mail/MailQueue.h"
#include "platform/File.h"
#include "support/TempDir.h"

namespace {

// TMPDIR of one test, so each starts with no queue folder.
class MailQueueTest : public testing::Test {
protected:
    // The queue folder is looked for under TMPDIR, so pointing it at the test's own folder keeps
    // the tests away from each other and from the user's real queue. previous_ stays empty when
    // the variable was not set, which differs from its being set to an empty text.
    void SetUp() override {
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        setenv("TMPDIR", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        // Cleared here as well, so that a hook cannot fail the writes of a later test.
        platform::SetWriteHook(nullptr);
        if (previous_) setenv("TMPDIR", previous_->c_str(), 1);
    }

    // Ends in a slash so that a file name can be added directly; the user's effective id is part
    // of the folder's name.
    std::string Folder() const { return dir_.Path() + "/korrin-" + std::to_string(geteuid()) + "/"; }
    std::string QueueFile() const { return Folder() + "knsmtp.dat"; }

    // With bodyBytes 0 the body is the two characters "b\r", otherwise that many 'b' with no line
    // end. The recipients are identical, which makes the size of a record easy to work out.
    static std::unique_ptr<CMailMessage> Message(std::string_view subject, int recipients = 1,
                                                 size_t bodyBytes = 0) {
        auto message = std::make_unique<CMailMessage>();
        message->SetSender("A", "a@x");
        message->SetSubject(subject);
        message->SetBody(bodyBytes == 0 ? std::string("b\r") : std::string(bodyBytes, 'b'));
        for (int i = 0; i < recipients; ++i) message->AddRecipient("R", "r@x", 1);
        return message;
    }

    void WriteQueueFile(const std::vector<uint8_t>& bytes) {
        // LoadFromTempFile on an empty folder makes the folder as the program would.
        CMailQueue probe;
        // This must come before the file is written: loading takes an existing queue file away, so
        // the probe would consume the bytes meant for the test.
        probe.LoadFromTempFile("knsmtp.dat");
        std::ofstream(QueueFile(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    TempDir dir_;
    std::optional<std::string> previous_;
};

// Takes ints so that hex numbers, characters and plain numbers can be mixed in one list without a
// cast for each.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int value : values) out.push_back(static_cast<uint8_t>(value));
    return out;
}

TEST_F(MailQueueTest, OneMessageIsWrittenByteForByteAndReadsBackEqual) {
    CMailQueue queue;
    // Set explicitly because the state is the last byte of the file.
    queue.SetSendingEnabled(true);
    ASSERT_TRUE(queue.Append(Message("S")));
    // Numbers are stored high byte first. Texts have a two-byte length and the body a four-byte
    // one. The rows add up to 4 + 13 + 8 + 14 + 1 = 40 bytes, of which 35 are the message record;
    // the tests that damage files rely on the 5 bytes around it.
    const std::vector<uint8_t> expected = Bytes({
        0x01, 0x00, 0x00, 0x01,                                                    // version, count
        0x01, 0x00, 0x00, 0x03, 0x61, 0x40, 0x78, 0x00, 0x01, 0x41, 0x00, 0x01, 0x53,  // message
        0x00, 0x00, 0x00, 0x02, 0x62, 0x0D, 0x00, 0x01,                            // body, count
        0x01, 0x00, 0x00, 0x01, 0x52, 0x00, 0x03, 0x72, 0x40, 0x78, 0x00, 0x01, 0x00, 0x00,  // recipient
        0x01,                                                                      // enabled
    });
    EXPECT_EQ(queue.WriteToBytes(), expected);

    CMailQueue back;
    // Reads the hand-written bytes and not the writer's output, so the same mistake in writer and
    // reader cannot cancel out.
    EXPECT_TRUE(back.ReadFromBytes(expected));
    ASSERT_EQ(back.GetCount(), 1u);
    EXPECT_TRUE(back.IsSendingEnabled());
    EXPECT_EQ(back.Snapshot()[0], *Message("S"));
}

// Both counts past the 2047 the old reader stopped at come back whole through the file, and so do
// files of many pieces: records across the pieces' seams, bodies larger than a piece.
TEST_F(MailQueueTest, ManyMessagesAndManyRecipientsRoundTripThroughTheFile) {
    struct Case {
        int messages;
        int recipients;
        size_t bodyBytes;
    };
    for (const Case& c : {Case{2048, 1, 0}, Case{1, 2048, 0}, Case{2048, 3, 997}, Case{3, 1, 200000}}) {
        SCOPED_TRACE(testing::Message() << c.messages << " messages, " << c.recipients << " recipients, body "
                                        << c.bodyBytes);
        CMailQueue queue;
        // SaveToTempFile() takes no name: the load, here of a file that does not exist, is what
        // tells the queue where to save.
        queue.LoadFromTempFile("knsmtp.dat");
        for (int i = 0; i < c.messages; ++i) {
            queue.Append(Message("S" + std::to_string(i), c.recipients, c.bodyBytes));
        }
        ASSERT_TRUE(queue.SaveToTempFile());
        const std::vector<CMailMessage> saved = queue.Snapshot();
        queue.RemoveAll();

        CMailQueue back;
        back.LoadFromTempFile("knsmtp.dat");
        EXPECT_EQ(back.Snapshot(), saved);
        // Loading removes the file, so the messages are not queued a second time and the next case
        // starts without one.
        EXPECT_FALSE(platform::FileExists(QueueFile()));
    }
}

TEST_F(MailQueueTest, AppendRefusesTheMessageTheFileCouldNotCount) {
    CMailQueue queue;
    // The limit itself is still allowed; the message after it is refused and the count stays.
    // Empty messages keep the loop cheap. Recipients are limited in the same way below.
    for (uint32_t i = 0; i < CMailQueue::kMaxMessages; ++i) ASSERT_TRUE(queue.Append(std::make_unique<CMailMessage>()));
    EXPECT_FALSE(queue.Append(Message("one too many")));
    EXPECT_EQ(queue.GetCount(), CMailQueue::kMaxMessages);
    CMailMessage message;
    for (size_t i = 0; i < CMailMessage::kMaxRecipients; ++i) ASSERT_TRUE(message.AddRecipient("", "", 1));
    EXPECT_FALSE(message.AddRecipient("R", "r@x", 1));
}

TEST_F(MailQueueTest, ABodyLongerThanTheFileKeepsTheMessagesBeforeItAndSetsTheFileAside) {
    CMailQueue source;
    source.Append(Message("first"));
    source.Append(Message("second"));
    std::vector<uint8_t> bytes = source.WriteToBytes();
    CMailQueue one;
    one.Append(Message("first"));
    // A file with one message is that record plus 5 bytes, four for version and count in front and
    // one for the sending state behind. For "first" that leaves 39.
    const size_t firstRecord = one.WriteToBytes().size() - 5;
    // The second message's body length, after its version and three texts ("a@x", "A", "second").
    const size_t bodyLengthAt = 4 + firstRecord + 2 + (2 + 3) + (2 + 1) + (2 + 6);
    // The offset comes to 4 + 39 + 2 + 5 + 3 + 8 = 61, the highest byte of the four-byte length.
    // The length changes from 2 to 0x7F000002, far past the end of the file, and the reader has to
    // notice that before it takes the body.
    bytes[bodyLengthAt] = 0x7F;
    WriteQueueFile(bytes);

    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    ASSERT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(queue.Snapshot()[0].Subject(), "first");
    EXPECT_FALSE(platform::FileExists(QueueFile()));
    // The damaged file is kept under another name and not deleted, and no longer stands where the
    // next load would find it.
    EXPECT_TRUE(platform::FileExists(QueueFile() + ".bad"));
}

// A large file cut short in the middle of a record, far into it: the whole records before the cut
// are queued.
TEST_F(MailQueueTest, ALargeFileCutShortKeepsEveryWholeMessageBeforeTheCut) {
    CMailQueue one;
    // The subject must be as long as those of the real messages. They run from "S1000" to "S2999",
    // five characters like "S0000", so all records have the same size, 1048 bytes.
    one.Append(Message("S0000", 2, 997));
    const size_t record = one.WriteToBytes().size() - 5;
    CMailQueue source;
    for (int i = 0; i < 2000; ++i) source.Append(Message("S" + std::to_string(1000 + i), 2, 997));
    std::vector<uint8_t> bytes = source.WriteToBytes();
    // The cut falls after the header, 1500 whole records and half of the next, at 4 + 1572000 +
    // 524 = 1572528 bytes. The last whole message is number 1499 counted from 0, subject "S2499".
    bytes.resize(4 + 1500 * record + record / 2);
    WriteQueueFile(bytes);

    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    ASSERT_EQ(queue.GetCount(), 1500u);
    EXPECT_EQ(queue.Snapshot().back().Subject(), "S2499");
    EXPECT_EQ(queue.Snapshot().back().Body(), std::string(997, 'b'));
    EXPECT_TRUE(platform::FileExists(QueueFile() + ".bad"));
}

TEST_F(MailQueueTest, AMessageRecordOfAnotherVersionIsQueuedEmptyAndReadingGoesOn) {
    CMailQueue one;
    one.Append(Message("whole"));
    const std::vector<uint8_t> whole = one.WriteToBytes();
    // A header announcing two messages, then a message record that consists of nothing but a
    // version the reader does not know.
    std::vector<uint8_t> bytes = Bytes({0x01, 0x00, 0x00, 0x02, 0x01, 0x01});
    // Leaves out the four header bytes of the good file but keeps its closing state byte, so one
    // whole record and a proper end follow the odd one.
    bytes.insert(bytes.end(), whole.begin() + 4, whole.end());
    WriteQueueFile(bytes);

    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    const std::vector<CMailMessage> read = queue.Snapshot();
    ASSERT_EQ(read.size(), 2u);
    // The unknown record still takes its place in the count, as an empty message. Reading resumes
    // right behind its two version bytes, and the file does not count as damaged.
    EXPECT_EQ(read[0], CMailMessage());
    EXPECT_EQ(read[1], *Message("whole"));
    EXPECT_FALSE(platform::FileExists(QueueFile() + ".bad"));
}

TEST_F(MailQueueTest, AFileOfAnotherVersionAddsNothingAndIsSetAside) {
    WriteQueueFile(Bytes({0x01, 0x01, 0x00, 0x00, 0x01}));
    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    EXPECT_EQ(queue.GetCount(), 0u);
    // A refused file does not pause the queue: new mail can still go out.
    EXPECT_TRUE(queue.IsSendingEnabled());
    EXPECT_TRUE(platform::FileExists(QueueFile() + ".bad"));
}

TEST_F(MailQueueTest, ALongNameReadsBackCutTo63) {
    CMailMessage message;
    message.SetSender(std::string(40, 'n'), "a@x");
    // The sender's name is announced and stored with 100 characters, more than the reader keeps.
    std::vector<uint8_t> bytes = Bytes({0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x03, 'a', '@', 'x', 0x00, 100});
    bytes.insert(bytes.end(), 100, 'n');
    // Eight zero bytes for an empty subject (2), an empty body (4) and no recipients (2), then the
    // sending state. The read succeeds only if all 100 characters of the name are stepped over,
    // not just the 63 that are kept.
    for (int value : {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}) bytes.push_back(static_cast<uint8_t>(value));
    CMailQueue queue;
    ASSERT_TRUE(queue.ReadFromBytes(bytes));
    ASSERT_EQ(queue.GetCount(), 1u);
    EXPECT_EQ(queue.Snapshot()[0].SenderName(), std::string(63, 'n'));
}

TEST_F(MailQueueTest, AnEmptyQueueWritesNoFile) {
    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    // Having nothing to save counts as success, not as a failed save.
    EXPECT_TRUE(queue.SaveToTempFile());
    EXPECT_FALSE(platform::FileExists(QueueFile()));
}

TEST_F(MailQueueTest, APausedQueueLoadsPausedUnlessNobodyCanBeAsked) {
    // The flag says whether the stored state is kept. With false the queue comes back sending, as
    // nobody would be there to resume it. The second round relies on the first load having removed
    // the file.
    for (bool keepStoredState : {true, false}) {
        SCOPED_TRACE(keepStoredState ? "someone to ask" : "nobody to ask");
        CMailQueue queue;
        queue.LoadFromTempFile("knsmtp.dat");
        queue.Append(Message("S"));
        queue.SetSendingEnabled(false);
        ASSERT_TRUE(queue.SaveToTempFile());

        CMailQueue back;
        back.LoadFromTempFile("knsmtp.dat", keepStoredState);
        EXPECT_EQ(back.GetCount(), 1u);
        EXPECT_EQ(back.IsSendingEnabled(), !keepStoredState);
    }
}

TEST_F(MailQueueTest, TheFileIsPrivateToTheUser) {
    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    queue.Append(Message("S"));
    ASSERT_TRUE(queue.SaveToTempFile());
    struct stat info {};
    ASSERT_EQ(stat(QueueFile().c_str(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: the owner may read
    // and write, others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(MailQueueTest, APlantedLinkIsNotFollowed) {
    CMailQueue source;
    source.Append(Message("planted"));
    const std::string elsewhere = dir_.File("elsewhere.dat");
    const std::vector<uint8_t> bytes = source.WriteToBytes();
    std::ofstream(elsewhere, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Used for its side effect of having the program make the folder, with the permissions it
    // expects. The empty file is then replaced by the link.
    WriteQueueFile({});
    std::filesystem::remove(QueueFile());
    std::filesystem::create_symlink(elsewhere, QueueFile());

    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    // The target is a valid queue file with one message, so a count of 0 means that the link was
    // not followed.
    EXPECT_EQ(queue.GetCount(), 0u);
    EXPECT_TRUE(platform::FileExists(elsewhere));

    // Saving replaces the link by a file of its own and leaves the target alone.
    queue.Append(Message("mine"));
    ASSERT_TRUE(queue.SaveToTempFile());
    EXPECT_FALSE(std::filesystem::is_symlink(QueueFile()));
    EXPECT_EQ(ReadWholeFile(elsewhere).size(), bytes.size());
}

TEST_F(MailQueueTest, AFolderNotOursIsNotUsed) {
    const std::string other = dir_.File("other");
    std::filesystem::create_directory(other);
    // The target gets the permissions of a proper queue folder, so that the link alone is the
    // reason for refusing it.
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    // The closing slash is cut off because the link itself has to be created under the folder's
    // name.
    std::filesystem::create_directory_symlink(other, Folder().substr(0, Folder().size() - 1));
    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    // Without a usable folder the queue has no path. It still takes messages in memory, but saving
    // reports failure and writes nothing through the link.
    EXPECT_EQ(queue.FilePath(), "");
    queue.Append(Message("S"));
    EXPECT_FALSE(queue.SaveToTempFile());
    EXPECT_TRUE(std::filesystem::is_empty(other));
}

TEST_F(MailQueueTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
    CMailQueue queue;
    queue.LoadFromTempFile("knsmtp.dat");
    queue.Append(Message("old"));
    ASSERT_TRUE(queue.SaveToTempFile());
    const std::string before = ReadWholeFile(QueueFile());

    queue.Append(Message("new"));
    // The save is broken first while writing and then while syncing, with the same outcome: the
    // old file is intact byte for byte and no ".tmp" file is left.
    for (bool onSync : {false, true}) {
        platform::SetWriteHook([onSync](const platform::WriteHookCall& call) {
            platform::WriteHookDecision decision;
            // The comma joins two assignments, so both belong to the if. Calls of the other kind
            // get the default decision and go through.
            if (call.isSync == onSync) decision.action = platform::WriteHookDecision::FailAfterPart, decision.partBytes = 3;
            return decision;
        });
        EXPECT_FALSE(queue.SaveToTempFile());
        platform::SetWriteHook(nullptr);
        EXPECT_EQ(ReadWholeFile(QueueFile()), before);
        EXPECT_FALSE(platform::FileExists(QueueFile() + ".tmp"));
    }
}

}  // namespace
