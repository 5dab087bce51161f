/*
 * Exercises the mail plugin through MailFixture. It covers the compose provider's readiness and
 * where each password mode keeps the SMTP password: the plugin's secrets, the temporary store or
 * the settings store. It also covers reading, forgetting and adopting a restored password. Further
 * tests cover saving the settings form, the panel's invoice list and prefill, recording a sending
 * and the sent views built from the log, the invoice send request, the compose provider and
 * attachment size texts. The fixture's encrypted flag is switched between calls to show how
 * encryption changes what is stored and read.
 */
#include "core/plugins/compose_request.hpp"
#include "mail_fixture.hpp"
#include "plugins/mail/mail_password.hpp"

namespace tallyhour::mail {
namespace {

using MailPlugin = MailFixture;

// The key under which both the temporary and the settings store keep the password as JSON.
constexpr std::string_view credentials = "tallyhour.mail.credentials";

// Assumes the store read succeeds; an absent key gives an empty optional.
std::optional<std::string> keyOf(SessionStore& store)
{
  return *store.get(credentials);
}

TEST_F(MailPlugin, RegistersWithoutComplaintAndComposesOnlyWhenReady)
{
  // No registration diagnostics: the mail manifest registers without complaint.
  EXPECT_TRUE(registry->getDiagnostics().empty());
  auto provider = registry->getMailComposeProvider();
  EXPECT_EQ(provider["pluginId"], pluginId);
  EXPECT_EQ(provider["panelId"], "compose");
  // Not ready until settings and a password are saved.
  EXPECT_EQ(provider["ready"], false);
  configure();
  EXPECT_EQ(registry->getMailComposeProvider()["ready"], true);
  // Forgetting the password alone makes the provider unready again.
  ASSERT_TRUE(run(commands::CoreForgetMailPassword{}));
  EXPECT_EQ(registry->getMailComposeProvider()["ready"], false);
}

// Where each mode keeps the password, with and without an encrypted workspace.
TEST_F(MailPlugin, PasswordModesKeepItInOnePlace)
{
  // Encrypted is the workspace state while storing; the three flags name where the new password
  // must end up.
  struct Case {
    bool encrypted;
    PasswordMode mode;
    bool refused;
    bool inSecrets, inTemporary, inSettings;
  };
  // Encrypted mode is refused without an encrypted workspace; the temporary and persistent modes
  // work either way.
  const Case cases[] = {
      {true, PasswordMode::encrypted, false, true, false, false},
      {true, PasswordMode::temporary, false, false, true, false},
      {true, PasswordMode::persistent, false, false, false, true},
      {false, PasswordMode::encrypted, true, false, true, true},
      {false, PasswordMode::temporary, false, false, true, false},
      {false, PasswordMode::persistent, false, false, false, true},
  };
  for (const auto& c : cases) {
    // Every place holds an older password first.
    encrypted = true;
    // Secrets are written and read only while encrypted is on, so these direct calls do not depend
    // on the case.
    ASSERT_TRUE(api->secrets().set({{"smtpPassword", "old"}}));
    ASSERT_TRUE(temporaryStore.set(credentials, R"({"password": "old"})"));
    ASSERT_TRUE(settingsStore.set(credentials, R"({"password": "old"})"));
    // The case's encryption state applies only to the store call and to the read below.
    encrypted = c.encrypted;
    MailCredentials passwords(*api);
    const auto stored = passwords.store(c.mode, "new");
    EXPECT_EQ(!stored, c.refused);
    encrypted = true;
    const auto secret = api->secrets().get()->value("smtpPassword", "");
    // When the store succeeds but the password belongs elsewhere, the secret is neither new nor
    // old, so storing removed the older secret.
    EXPECT_EQ(secret == "new", c.inSecrets);
    EXPECT_EQ(c.refused, secret == "old");
    // The stores hold compact JSON after a write, unlike the spaced seed, so a match means the
    // plugin rewrote the key.
    EXPECT_EQ(keyOf(temporaryStore) == R"({"password":"new"})", c.inTemporary && !c.refused);
    EXPECT_EQ(keyOf(settingsStore) == R"({"password":"new"})", c.inSettings && !c.refused);
    encrypted = c.encrypted;
    // A refused store still reads back some password, so only successful cases compare its value
    // and mode.
    const auto read = *passwords.read();
    ASSERT_TRUE(read.has_value());
    if (!c.refused) {
      EXPECT_EQ(read->password, "new");
      EXPECT_EQ(read->mode, c.mode);
    }
    // Forget clears every place; the next iteration seeds them all again.
    ASSERT_TRUE(passwords.forget());
    EXPECT_FALSE(passwords.read()->has_value());
    EXPECT_FALSE(keyOf(temporaryStore).has_value());
    EXPECT_FALSE(keyOf(settingsStore).has_value());
  }
}

// With encryption, the secret wins. Without it, the secret is skipped and the temporary store
// comes next. An empty temporary password counts as none, so the settings store supplies it as
// persistent. An unparseable settings entry yields no password rather than a failed read.
TEST_F(MailPlugin, ReadOrderSecretsThenTemporaryThenSettings)
{
  encrypted = true;
  ASSERT_TRUE(api->secrets().set({{"smtpPassword", "secret"}}));
  ASSERT_TRUE(temporaryStore.set(credentials, R"({"password": "session"})"));
  ASSERT_TRUE(settingsStore.set(credentials, R"({"password": "profile"})"));
  MailCredentials passwords(*api);
  EXPECT_EQ((*passwords.read())->password, "secret");
  encrypted = false;
  EXPECT_EQ((*passwords.read())->password, "session");
  ASSERT_TRUE(temporaryStore.set(credentials, R"({"password": ""})"));
  EXPECT_EQ((*passwords.read())->mode, PasswordMode::persistent);
  ASSERT_TRUE(settingsStore.set(credentials, "not json"));
  EXPECT_FALSE(passwords.read()->has_value());
}

TEST_F(MailPlugin, LeftOverSecretsGoWhenAViewOpensUnencrypted)
{
  configure();
  encrypted = true;
  // With encryption on and persistent off, the password goes into the plugin settings'
  // deviceSecrets.
  ASSERT_TRUE(run(commands::CoreSaveMailSettings{
      .form = stored(), .password = "pw", .persistent = false, .notice = false}));
  EXPECT_EQ(stored()["deviceSecrets"]["smtpPassword"], "pw");
  EXPECT_EQ((*run(commands::QueryMailPanel{}))["status"]["key"], "ready");
  // Opening a view while encrypted keeps them.
  ASSERT_TRUE(run(commands::CoreMailViewOpened{}));
  EXPECT_TRUE(stored().contains("deviceSecrets"));
  encrypted = false;
  // Without encryption those secrets no longer count, so the status falls back to unconfigured.
  EXPECT_EQ((*run(commands::QueryMailPanel{}))["status"]["key"], "unconfigured");
  ASSERT_TRUE(run(commands::CoreMailViewOpened{}));
  // Opening a view while unencrypted deletes the left-over deviceSecrets, so turning encryption
  // back on does not restore them.
  EXPECT_FALSE(stored().contains("deviceSecrets"));
  encrypted = true;
  EXPECT_EQ((*run(commands::QueryMailPanel{}))["status"]["key"], "unconfigured");
}

TEST_F(MailPlugin, AdoptsARestoredPassword)
{
  // An empty password or a non-object is not adopted.
  EXPECT_FALSE(*adoptDeviceSecrets({{"smtpPassword", ""}}, true, *api));
  EXPECT_FALSE(*adoptDeviceSecrets(Json::array(), true, *api));
  // True puts the restored password in the settings store; false puts it in the temporary store
  // and clears the settings copy.
  EXPECT_TRUE(*adoptDeviceSecrets({{"smtpPassword", "restored"}}, true, *api));
  EXPECT_EQ(keyOf(settingsStore), R"({"password":"restored"})");
  EXPECT_TRUE(*adoptDeviceSecrets({{"smtpPassword", "again"}}, false, *api));
  EXPECT_EQ(keyOf(temporaryStore), R"({"password":"again"})");
  EXPECT_FALSE(keyOf(settingsStore).has_value());
}

TEST_F(MailPlugin, SaveNormalisesKeepsTheLogAndStoresDefaultTemplatesEmpty)
{
  // Seeds a log that the save below must keep, although the form sends an empty one.
  ASSERT_TRUE(api->setPluginSettings({{"sentLog", {{"i1", {{"at", 5}, {"to", "a@x.de"}}}}}}));
  const Json form = {{"smtpHost", "SMTP://Mail.Example.org:25/x"},
                     {"smtpPort", 25},
                     {"smtpSecurity", "ssl"},
                     {"smtpUser", " max "},
                     {"fromAddress", "max@example.org"},
                     {"subjectTemplate", i18n.t("mail.defaultSubject") + " "},
                     {"bodyTemplate", "Hi {{customerName}}"},
                     {"sentLog", Json::object()}};
  const auto view =
      run(commands::CoreSaveMailSettings{.form = form, .password = "pw", .persistent = true, .notice = true});
  ASSERT_TRUE(view) << view.error().message;
  const Json settings = stored();
  // The host is reduced to its bare lowercase name, SSL on port 25 is saved as 465, and the user
  // name is trimmed.
  EXPECT_EQ(settings["smtpHost"], "mail.example.org");
  EXPECT_EQ(settings["smtpPort"], 465);
  EXPECT_EQ(settings["smtpUser"], "max");
  // A subject template equal to the default after trimming is stored empty, while the view shows
  // the default text.
  EXPECT_EQ(settings["subjectTemplate"], "");
  EXPECT_EQ(settings["bodyTemplate"], "Hi {{customerName}}");
  EXPECT_EQ(settings["sentLog"], Json::parse(R"({"i1": {"at": 5, "to": "a@x.de"}})"));
  // A persistent password goes to the settings store, not into deviceSecrets.
  EXPECT_FALSE(settings.contains("deviceSecrets"));
  EXPECT_EQ(keyOf(settingsStore), R"({"password":"pw"})");
  EXPECT_EQ((*view)["password"], "pw");
  EXPECT_EQ((*view)["persistent"], true);
  EXPECT_EQ((*view)["form"]["subjectTemplate"], i18n.t("mail.defaultSubject"));
  EXPECT_EQ((*view)["status"]["key"], "ready");
  // Notice true raises exactly one success notice; configure passes false, so no earlier notice
  // exists.
  EXPECT_EQ(notices, std::vector<std::string>{"success: Email settings saved."});

  // An empty password field forgets the stored one.
  ASSERT_TRUE(
      run(commands::CoreSaveMailSettings{.form = form, .password = "", .persistent = true, .notice = false}));
  // An empty password forgets the stored one, leaving the settings unconfigured.
  EXPECT_FALSE(keyOf(settingsStore).has_value());
  EXPECT_EQ((*run(commands::QueryMailSettings{}))["status"]["key"], "unconfigured");
}

TEST_F(MailPlugin, PanelListsInvoicesNewestFirstAndPrefillsTheSelection)
{
  configure({{"subjectTemplate", "{{invoiceNumber}} {{ nope }}"}});
  auto view = *run(commands::QueryMailPanel{});
  // The preview invoice is left out, and the two issued ones are listed with the later issue date
  // first.
  ASSERT_EQ(view["invoices"].size(), 2U);
  EXPECT_EQ(view["invoices"][0]["id"], "i2");
  EXPECT_EQ(view["invoices"][1]["id"], "i1");
  EXPECT_EQ(view["invoiceCount"], 2);
  EXPECT_EQ(view["selectedId"], "i2");
  EXPECT_EQ(view["blindCopy"], "A blind copy always goes to max@example.org.");
  // Globex has no address of its own now: the invoice's copy stands in.
  EXPECT_EQ(view["prefill"]["to"], "ap@globex.example");
  // An unknown placeholder stays in the subject as typed and is listed in a normalised form
  // without the inner spaces.
  EXPECT_EQ(view["prefill"]["subject"], "RE-2026-002 {{ nope }}");
  EXPECT_EQ(view["prefill"]["unresolved"], "Unknown placeholders stay as they are: {{nope}}");

  view = *run(commands::QueryMailPanel{.invoiceId = "i1"});
  EXPECT_EQ(view["selectedId"], "i1");
  // For the first customer, the customer record's current address wins over the older one in the
  // invoice's copy.
  EXPECT_EQ(view["prefill"]["to"], "billing@acme.example");
  EXPECT_EQ(view["sent"], nullptr);
  // A preview or an unknown id selects the newest.
  EXPECT_EQ((*run(commands::QueryMailPanel{.invoiceId = "invoice-preview-p1"}))["selectedId"], "i2");
  EXPECT_EQ((*run(commands::QueryMailPanel{.invoiceId = "gone"}))["selectedId"], "i2");
  // Offset skips the newest invoice, leaving one invoice on the page.
  view = *run(commands::QueryMailPanel{.offset = 1, .limit = 5});
  ASSERT_EQ(view["invoices"].size(), 1U);
  EXPECT_EQ(view["invoices"][0]["id"], "i1");
}

TEST_F(MailPlugin, RecordsASendingAndShowsTheSentView)
{
  configure();
  // The log's time and the invoice's sentAt both come from this clock.
  clock.set(1770000000000);
  const auto message =
      run(commands::CoreMailInvoiceOutcome{.invoiceId = "i1",
                                           .to = "a@x.de; b@y.de, a@x.de",
                                           .subject = " Subject ",
                                           .text = "Body",
                                           .attachments = Json::array({"Invoice-RE-2026-001.pdf"}),
                                           .outcome = {{"sent", true}, {"mock", false}}});
  ASSERT_TRUE(message) << message.error().message;
  // The duplicate recipient is dropped, and the semicolon- and comma-separated list is joined with
  // commas.
  EXPECT_EQ(*message, "Invoice RE-2026-001 sent to a@x.de, b@y.de.");
  EXPECT_EQ(notices.back(), "success: Invoice RE-2026-001 sent to a@x.de, b@y.de.");
  // The log keeps time, recipients, trimmed subject, text and attachment names.
  EXPECT_EQ(stored()["sentLog"]["i1"], Json::parse(R"({"at": 1770000000000, "to": "a@x.de, b@y.de",
      "subject": "Subject", "text": "Body", "attachments": ["Invoice-RE-2026-001.pdf"]})"));
  EXPECT_EQ(api->getInvoices()[0]["sentAt"], 1770000000000);

  auto view = *run(commands::QueryMailPanel{.invoiceId = "i1"});
  // A sent invoice opens on its sent view instead of a prefilled form.
  EXPECT_EQ(view["prefill"], nullptr);
  EXPECT_EQ(view["sent"]["title"], "Invoice RE-2026-001 (sent)");
  EXPECT_EQ(view["sent"]["headline"], "Sent on Feb 2, 2026 3:40\u202fAM to a@x.de, b@y.de");
  EXPECT_EQ(view["sent"]["details"]["attachments"], "Invoice-RE-2026-001.pdf");
  EXPECT_EQ(view["sent"]["text"], "Body");
  // In the list the sent invoice is second, being the older.
  EXPECT_EQ(view["invoices"][1]["sentLine"], "Last sent on Feb 2, 2026 to a@x.de, b@y.de");
  EXPECT_EQ(view["invoices"][1]["sent"], true);
  // SendAgain reopens the form with a fresh prefill.
  view = *run(commands::QueryMailPanel{.invoiceId = "i1", .sendAgain = true});
  EXPECT_EQ(view["sent"], nullptr);
  EXPECT_EQ(view["prefill"]["to"], "billing@acme.example");

  // A mock sending records nothing.
  const auto before = stored();
  ASSERT_TRUE(run(commands::CoreMailInvoiceOutcome{.invoiceId = "i2",
                                                   .to = "a@x.de",
                                                   .subject = "S",
                                                   .text = "",
                                                   .attachments = Json::array(),
                                                   .outcome = {{"sent", true}, {"mock", true}}}));
  // A mock outcome leaves both the plugin settings and the invoice untouched.
  EXPECT_EQ(stored(), before);
  EXPECT_TRUE(api->getInvoices()[1]["sentAt"].is_null());
}

TEST_F(MailPlugin, SentViewOfAnInvoiceMarkedByHandOrSentByAnOlderVersion)
{
  configure();
  // Marked in the invoice store with no log entry behind it.
  ASSERT_TRUE(InvoiceStore(*store).markInvoiceSent("i2", 1770000000000));
  auto view = *run(commands::QueryMailPanel{.invoiceId = "i2"});
  EXPECT_EQ(view["sent"]["headline"], "Marked as sent on Feb 2, 2026");
  EXPECT_EQ(view["sent"]["note"],
            "The invoice was marked as sent in the invoice overview, not emailed from Tallyhour.");
  EXPECT_EQ(view["invoices"][0]["sentTooltip"], "Marked as sent on Feb 2, 2026");
  auto settings = stored();
  // A log entry with only time and recipients has no details to show.
  settings["sentLog"] = {{"i1", {{"at", 1770000000000}, {"to", "a@x.de"}}}};
  ASSERT_TRUE(api->setPluginSettings(settings));
  view = *run(commands::QueryMailPanel{.invoiceId = "i1"});
  EXPECT_EQ(view["sent"]["details"], nullptr);
  EXPECT_EQ(view["sent"]["note"],
            "The content of this email is not stored because it was sent before this version.");
}

// A full log has let go of older sendings: an invoice marked before its oldest entry may have been
// emailed, so it is not said that it was not.
TEST_F(MailPlugin, MarkedInvoicesOlderThanAFullLogAreNotCalledNotEmailed)
{
  configure();
  auto settings = stored();
  // Entry times count up from the base time, so the oldest entry sits at the base time itself.
  for (int i = 0; i < 500; ++i)
    settings["sentLog"]["gone-" + std::to_string(i)] = {{"at", 1770000000000 + i}, {"to", "a@x.de"}};
  ASSERT_TRUE(api->setPluginSettings(settings));
  // Marked one millisecond before the oldest entry, the invoice gets no note. Marked at the oldest
  // entry's time, it still gets the not-emailed note.
  const std::tuple<std::string, std::int64_t, Json> cases[] = {
      {"i1", 1769999999999, nullptr},
      {"i2", 1770000000000,
       "The invoice was marked as sent in the invoice overview, not emailed from Tallyhour."},
  };
  for (const auto& [id, sentAt, note] : cases) {
    ASSERT_TRUE(InvoiceStore(*store).markInvoiceSent(id, sentAt));
    const auto view = *run(commands::QueryMailPanel{.invoiceId = id});
    EXPECT_EQ(view["sent"]["note"], note) << sentAt;
    // Either way the headline begins with the marked-as-sent text.
    EXPECT_EQ(view["sent"]["headline"].get<std::string>().rfind("Marked as sent on ", 0), 0U);
  }
}

TEST_F(MailPlugin, InvoiceRequestChecksTheDraftAndAttachesThePdf)
{
  // Before configure, the request is refused for missing setup.
  const auto unconfigured = run(commands::QueryMailInvoiceRequest{
      .invoiceId = "i1", .to = "a@x.de", .subject = "S", .text = "T", .pdf = true});
  ASSERT_FALSE(unconfigured);
  EXPECT_EQ(unconfigured.error().message, "Email sending is not set up yet.");
  configure();
  const auto noPdf = run(commands::QueryMailInvoiceRequest{
      .invoiceId = "i1", .to = "a@x.de", .subject = "S", .text = "T", .pdf = false});
  ASSERT_FALSE(noPdf);
  EXPECT_EQ(noPdf.error().message, "Please select at least one attachment.");
  // The sender is among the recipients, so no blind copy is added.
  const auto made = run(commands::QueryMailInvoiceRequest{
      .invoiceId = "i1", .to = "a@x.de max@example.org", .subject = " S ", .text = "T", .pdf = true});
  ASSERT_TRUE(made) << made.error().message;
  const Json& request = (*made)["request"];
  // The session password saved by configure goes into the request.
  EXPECT_EQ(request["smtp"]["password"], "s3cret pass");
  EXPECT_EQ(request["to"], Json::array({"a@x.de", "max@example.org"}));
  EXPECT_EQ(request["bcc"], Json::array());
  EXPECT_EQ(request["subject"], "S");
  ASSERT_EQ(request["attachments"].size(), 1U);
  EXPECT_EQ(request["attachments"][0]["contentType"], "application/pdf");
  // Attachments lists the names of the attachments in the request.
  EXPECT_EQ((*made)["attachments"], Json::array({request["attachments"][0]["filename"]}));
  // The password never lands in the settings record.
  EXPECT_EQ(stored().dump().find("s3cret"), std::string::npos);
}

TEST_F(MailPlugin, ComposeCompletesOnceThroughTheProvider)
{
  configure();
  // The mail plugin is itself the compose provider, so its own compose request succeeds with
  // false.
  const auto handed = api->app().composeMail({{"to", Json::array({"a@x.de"})}, {"subject", "S"}});
  // The provider cannot hand a compose to itself.
  ASSERT_TRUE(handed);
  EXPECT_FALSE(*handed);
  // An unknown compose id completes nothing and raises no notice.
  EXPECT_FALSE(*run(commands::CoreMailComposeDone{.composeId = "compose-1-1", .result = {{"sent", true}}}));
  EXPECT_TRUE(notices.empty());

  // Sizes come from the base64 length. Four characters decode to three bytes, shown as 1 KB. Two
  // million characters decode to 1,500,000 bytes, about 1.43 MB, shown as 1.4 MB. An attachment
  // without selected starts ticked.
  const auto view = *run(commands::QueryMailComposeView{
      .attachments = Json::array(
          {{{"filename", "a.pdf"}, {"contentBase64", "QUJD"}},
           {{"filename", "b.pdf"}, {"contentBase64", std::string(2000000, 'A')}, {"selected", false}}})});
  EXPECT_EQ(view["attachments"], Json::parse(R"([{"filename": "a.pdf", "size": "1 KB", "selected": true},
                                                 {"filename": "b.pdf", "size": "1.4 MB", "selected": false}])"));
  const auto request =
      run(commands::QueryMailComposeRequest{.to = "a@x.de", .cc = "b@y.de, c@", .subject = "S", .text = ""});
  ASSERT_FALSE(request);
  // The cc field is checked like the to field.
  EXPECT_EQ(request.error().message, "“c@” is not a valid email address.");
}

TEST(MailSizes, KilobytesAndMegabytes)
{
  // Padding and whitespace are left out of the decoded size, and anything under a kilobyte, zero
  // included, is shown as 1 KB.
  const std::tuple<std::string, std::size_t, std::string> cases[] = {
      {"QUJD", 3, "1 KB"}, {"QQ==", 1, "1 KB"}, {"QUI=", 2, "1 KB"}, {"QU\nJD\t", 3, "1 KB"}, {"", 0, "1 KB"},
  };
  for (const auto& [base64, bytes, text] : cases) {
    EXPECT_EQ(base64DecodedSize(base64), bytes) << base64;
    EXPECT_EQ(sizeText(bytes, Language::en), text);
  }
  // Kilobytes round down: 2047 bytes show as 1 KB, and one byte under a megabyte shows as 1,023
  // KB.
  EXPECT_EQ(sizeText(2047, Language::en), "1 KB");
  EXPECT_EQ(sizeText(1024 * 1023 + 1023, Language::en), "1,023 KB");
  // Megabytes keep one decimal, written with the language's decimal separator.
  EXPECT_EQ(sizeText(1024 * 1024, Language::de), "1,0 MB");
  EXPECT_EQ(sizeText(5 * 1024 * 1024 + 1, Language::en), "5.0 MB");
}

} // namespace
} // namespace tallyhour::mail
