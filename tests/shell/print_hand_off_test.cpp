/*
 * Checks the shell's PDF hand-off for printing: how a requested name becomes a file name, which
 * folder is chosen from the environment, and how openPdfForPrinting decodes, checks, writes and
 * opens the document. The PrintTest fixture points PATH at a private folder of shell-script
 * openers that append their name and arguments to a record file, so each test can read back which
 * openers ran, in what order and with what arguments. Tests that pass their own folder and
 * Launcher list bypass the environment and the PATH lookup. Failures come back as a Json error
 * read through errorOf; success is Json(nullptr).
 */
#include "core/base/base64.hpp"
#include "shell/services/print_hand_off.hpp"

#include "shell_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tallyhour::shell {
namespace {

using testing::errorOf;
using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;
namespace fs = std::filesystem;

// Holds bytes above 0x7F, so the byte-for-byte comparisons show that the Base64 decoding and the
// written file keep every byte.
const std::string kPdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj <<>> endobj\n%%EOF\n";

// Base64 of "%PDF-x", then "xxx" as often as fits, then "x" or "xx" as needed: PDFs of any size
// around the limits without encoding 20 MiB byte by byte.
std::string pdfOfSize(std::size_t size)
{
  // Callers pass at least 6, the header's length; for example, 10 gives 1 triple and tail 1, so 6
  // + 3 + 1 = 10 decoded bytes.
  const std::size_t triples = (size - 6) / 3;
  const std::size_t tail = (size - 6) % 3;
  std::string text = "JVBERi14";
  // Reserves one four-character group per triple plus one for the tail.
  text.reserve(text.size() + (triples + 1) * 4);
  for (std::size_t i = 0; i < triples; ++i)
    text += "eHh4";
  text += tail == 0 ? "" : tail == 1 ? "eA==" : "eHg=";
  return text;
}

// Shows that '/' and '\' both cut to the last part, that other unsafe bytes and invalid UTF-8
// become '-', that ' ', '-' and '.' are trimmed at both ends, and that an empty stem falls back to
// Dokument.pdf. The extension is matched case-sensitively, so x.PDF keeps its own and gains .pdf.
// The stem is cut to 120 characters before trimming, which is why 119 a's followed by '-' lose the
// dash.
TEST(PrintFileName, KeepsOnlyASafeLastPathPart)
{
  const struct {
    std::string given;
    std::string written;
  } cases[] = {
      {"Rechnung 2025/07: Müller.pdf", "07- Müller.pdf"},
      {"....", "Dokument.pdf"},
      {"", "Dokument.pdf"},
      {".pdf", "Dokument.pdf"},
      {"dir/", "Dokument.pdf"},
      {"C:\\Users\\anna\\Invoice 12.pdf", "Invoice 12.pdf"},
      {"x.pdf.pdf", "x.pdf.pdf"},
      {"x.PDF", "x.PDF.pdf"},
      {" -. Angebot_3 .- ", "Angebot_3.pdf"},
      {"a\tb\nc;d|e$(f)`g`", "a-b-c-d-e--f--g.pdf"},
      {"caf\xE9", "caf.pdf"},
      {"a\xFF"
       "b",
       "a-b.pdf"},
      // Letters and numbers of every script, including numbers that are not decimal digits and the
      // vowel signs some scripts need.
      {"Счёт №5 x² Ⅻ कि", "Счёт -5 x² Ⅻ कि.pdf"},
      {std::string(130, 'a'), std::string(120, 'a') + ".pdf"},
      {std::string(119, 'a') + "-.pdf", std::string(119, 'a') + ".pdf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(printFileName(c.given), c.written) << c.given;
}

TEST(PrintFileName, StaysWithinTheFileSystemsNameLimit)
{
  // 120 characters of three bytes each would be 364 bytes with the extension; Linux allows 255.
  std::string wide;
  for (int i = 0; i < 120; ++i)
    wide += "中";
  const std::string written = printFileName(wide);
  // 83 characters take 249 bytes plus 4 for ".pdf", 253 in all; an 84th would make 256.
  EXPECT_LE(written.size(), 255u);
  std::string expected;
  for (int i = 0; i < 83; ++i)
    expected += "中";
  EXPECT_EQ(written, expected + ".pdf");
}

// PATH holds only the fake openers' folder, so every opener the code starts comes from
// addLauncher, and missing ones are simply absent.
class PrintTest : public ::testing::Test {
protected:
  // A stand-in for one opener: records its name and arguments (NUL-separated, so any byte survives)
  // and exits as told.
  void addLauncher(const std::string& name, const std::string& finish)
  {
    const fs::path script = bin / name;
    writeFile(script,
              "#!/bin/sh\nprintf '%s\\0' \"${0##*/}\" \"$@\" >> '" + record.string() + "'\n" + finish + "\n");
    fs::permissions(script, fs::perms(0755));
  }

  // Each call of a launcher, as its name followed by its arguments.
  std::vector<std::vector<std::string>> calls() const
  {
    std::vector<std::vector<std::string>> result;
    const std::string text = readFile(record);
    std::vector<std::string> fields;
    // Every field ends with a NUL, so after the last one end + 1 equals the text's size and the
    // loop stops; an empty record gives no calls.
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\0', start);
      fields.push_back(text.substr(start, end - start));
    }
    for (const auto& field : fields) {
      // An opener's name starts a new call; any other field, such as "open", a path or "done",
      // joins the current call. The prefix match also covers kde-open5 and kde-open6.
      if (field.starts_with("xdg-open") || field == "gio" || field.starts_with("gnome-open") ||
          field.starts_with("kde-open"))
        result.emplace_back();
      result.back().push_back(field);
    }
    return result;
  }

  // bin and record are built from temp, so temp must stay declared above them.
  TempDir temp;
  fs::path bin = temp / "bin";
  fs::path record = temp / "calls";
  ScopedEnv path{"PATH", bin.string()};
  // The tests place the folder through TMPDIR.
  ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};

  // addLauncher writes into bin, so the folder must exist before any test body runs.
  void SetUp() override { fs::create_directory(bin); }
};

TEST_F(PrintTest, WritesIntoTallyhourUnderTmpdirAndHandsItToTheFirstOpener)
{
  // Neither of these folders exists yet, so the call must create the missing parents as well as
  // Tallyhour.
  const ScopedEnv tmpdir("TMPDIR", (temp / "not" / "yet").string());
  addLauncher("xdg-open", "exit 0");

  EXPECT_EQ(openPdfForPrinting("Rechnung 2025/07: Müller.pdf", encodeBase64(kPdf)), Json(nullptr));
  // Five bytes, just the header, are enough for a PDF to be accepted.
  EXPECT_EQ(openPdfForPrinting("....", encodeBase64("%PDF-")), Json(nullptr));

  const fs::path folder = temp / "not" / "yet" / "Tallyhour";
  EXPECT_EQ(readFile(folder / "07- Müller.pdf"), kPdf);
  EXPECT_EQ(readFile(folder / "Dokument.pdf"), "%PDF-");
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
  EXPECT_EQ(calls(),
            (std::vector<std::vector<std::string>>{{"xdg-open", (folder / "07- Müller.pdf").string()},
                                                   {"xdg-open", (folder / "Dokument.pdf").string()}}));
}

TEST_F(PrintTest, RefusesWhatIsNotAPdfBeforeWritingAnything)
{
  const ScopedEnv tmpdir("TMPDIR", temp.path().string());
  addLauncher("xdg-open", "exit 0");
  const struct {
    const char* what;
    std::string base64;
  } cases[] = {
      {"four bytes", encodeBase64("%PDF")},
      {"nothing", ""},
      {"not Base64", "%PDF-1.7"},
      {"unpadded", "JVBERi0"},
      {"another header", encodeBase64("%PDF+1.7 trailing")},
      {"header later", encodeBase64(" %PDF-1.7")},
      {"over 20 MiB", pdfOfSize(kMaxPdfBytes + 1)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(openPdfForPrinting("x.pdf", c.base64)), "invalidPdf") << c.what;
  // Every refusal comes before the folder is created or any opener is started.
  EXPECT_FALSE(fs::exists(temp / "Tallyhour"));
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(PrintTest, AcceptsExactly20MiB)
{
  // An explicit folder and launcher list skip the environment and PATH entirely.
  const Launcher succeeds[] = {{"/bin/true", {}}};
  EXPECT_EQ(openPdfForPrinting("big", pdfOfSize(kMaxPdfBytes), {temp / "Tallyhour", succeeds}),
            Json(nullptr));
  EXPECT_EQ(fs::file_size(temp / "Tallyhour" / "big.pdf"), kMaxPdfBytes);
}

TEST_F(PrintTest, TriesTheOpenersInOrderWithoutAShell)
{
  // Shell syntax in the path: an opener started through a shell would run it or split the path.
  const fs::path tmpdir = temp / "a  b $(touch pwned); `touch pwned2` *";
  fs::create_directory(tmpdir);
  const ScopedEnv tmpdirEnv("TMPDIR", tmpdir.string());
  addLauncher("xdg-open", "exit 1");
  // Recording after a pause shows the caller waited for the opener's answer.
  addLauncher("gio", "/bin/sleep 0.2; printf 'done\\0' >> '" + record.string() + "'; exit 0");
  addLauncher("gnome-open", "exit 0");

  EXPECT_EQ(openPdfForPrinting("Invoice.pdf", encodeBase64(kPdf)), Json(nullptr));

  const std::string pdf = (tmpdir / "Tallyhour" / "Invoice.pdf").string();
  EXPECT_EQ(calls(),
            (std::vector<std::vector<std::string>>{{"xdg-open", pdf}, {"gio", "open", pdf, "done"}}));
  EXPECT_EQ(readFile(pdf), kPdf);
  for (const auto& where : {fs::current_path(), temp.path(), tmpdir, bin})
    EXPECT_FALSE(fs::exists(where / "pwned") || fs::exists(where / "pwned2")) << where;
}

TEST_F(PrintTest, FailsWhenNoOpenerSucceeds)
{
  const ScopedEnv tmpdir("TMPDIR", temp.path().string());
  addLauncher("xdg-open", "exit 3");
  // A launcher killed by a signal counts as a failure, just as a nonzero exit does.
  addLauncher("gio", "kill -KILL $$");
  // gnome-open, kde-open6 and kde-open5 do not exist at all.
  addLauncher("kde-open", "exit 1");

  EXPECT_EQ(errorOf(openPdfForPrinting("x.pdf", encodeBase64(kPdf))), "openFailed");

  const std::string pdf = (temp / "Tallyhour" / "x.pdf").string();
  EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{
                         {"xdg-open", pdf}, {"gio", "open", pdf}, {"kde-open", pdf}}));
  // The file stays for a later attempt; the shell never removes hand-off files.
  EXPECT_EQ(readFile(pdf), kPdf);
  // An empty launcher list cannot succeed either.
  EXPECT_EQ(errorOf(openPdfForPrinting("x.pdf", encodeBase64(kPdf), {temp / "Tallyhour", {}})), "openFailed");
}

TEST_F(PrintTest, ReplacesAnEarlierFileButNeverWritesThroughALink)
{
  const Launcher succeeds[] = {{"/bin/true", {}}};
  const fs::path folder = temp / "Tallyhour";
  fs::create_directory(folder);
  // The call must tighten permissions that are already there, not only set them when it creates
  // the folder.
  fs::permissions(folder, fs::perms(0777));
  writeFile(temp / "victim", "precious");
  fs::create_symlink(temp / "victim", folder / "x.pdf");

  EXPECT_EQ(openPdfForPrinting("x.pdf", encodeBase64("%PDF-first"), {folder, succeeds}), Json(nullptr));
  EXPECT_EQ(readFile(temp / "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(folder / "x.pdf"));
  EXPECT_EQ(readFile(folder / "x.pdf"), "%PDF-first");
  // Nobody else may change what the viewer is about to open.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms(0077), fs::perms::none);

  EXPECT_EQ(openPdfForPrinting("x.pdf", encodeBase64("%PDF-second"), {folder, succeeds}), Json(nullptr));
  EXPECT_EQ(readFile(folder / "x.pdf"), "%PDF-second");
  // A single entry shows that replacing the file leaves no second file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(PrintTest, WriteFailures)
{
  const Launcher succeeds[] = {{"/bin/true", {}}};
  writeFile(temp / "file", "x");
  fs::create_directory(temp / "elsewhere");
  fs::create_directory_symlink(temp / "elsewhere", temp / "link");
  fs::create_directories(temp / "taken" / "x.pdf");
  const struct {
    const char* what;
    fs::path folder;
  } cases[] = {
      {"temporary directory is a file", temp / "file" / "Tallyhour"},
      {"folder is a link", temp / "link"},
      {"a folder holds the name", temp / "taken"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(openPdfForPrinting("x.pdf", encodeBase64(kPdf), {c.folder, succeeds})), "writeFailed")
        << c.what;
  // Through the linked folder, nothing may reach its target.
  EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
  EXPECT_EQ(std::distance(fs::directory_iterator(temp / "taken"), fs::directory_iterator()), 1);
  // Failing to write means no opener is ever started.
  EXPECT_FALSE(fs::exists(record));
}

TEST_F(PrintTest, RefusesAFolderOfAnotherUser)
{
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root can give a folder away";
  const Launcher succeeds[] = {{"/bin/true", {}}};
  const fs::path folder = temp / "Tallyhour";
  fs::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_EQ(errorOf(openPdfForPrinting("x.pdf", encodeBase64(kPdf), {folder, succeeds})), "writeFailed");
  EXPECT_TRUE(fs::is_empty(folder));
}

// XDG_RUNTIME_DIR is used only when it is absolute, then TMPDIR under the same rule, otherwise
// /tmp. A trailing slash does not double the separator.
TEST(PrintFolder, IsTallyhourInTheAbsoluteRuntimeFolderElseTmpdirElseTmp)
{
  const struct {
    std::optional<std::string> runtime;
    std::optional<std::string> tmpdir;
    const char* folder;
  } cases[] = {
      {std::nullopt, std::nullopt, "/tmp/Tallyhour"},
      {std::nullopt, "/var/tmp/user", "/var/tmp/user/Tallyhour"},
      {std::nullopt, "/var/tmp/", "/var/tmp/Tallyhour"},
      {std::nullopt, "", "/tmp/Tallyhour"},
      {std::nullopt, "relative", "/tmp/Tallyhour"},
      {"/run/user/1000", "/var/tmp/user", "/run/user/1000/Tallyhour"},
      {"run/user/1000", "/var/tmp/user", "/var/tmp/user/Tallyhour"},
      {"", std::nullopt, "/tmp/Tallyhour"},
  };
  for (const auto& c : cases) {
    const ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime);
    const ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    EXPECT_EQ(printFolder(), c.folder)
        << c.runtime.value_or("(unset)") << " " << c.tmpdir.value_or("(unset)");
  }
}

} // namespace
} // namespace tallyhour::shell
