/*
 * Tests the hand-off in which one plugin asks the app to compose mail. composeMail validates and
 * normalises the request, then opens the mail plugin's compose panel. Completing the compose with
 * CoreMailComposeDone calls the `mail:sent` hook of the asking plugin. MailHandOff registers two
 * extra plugins whose hooks record each event in `heard`, so a test can tell which plugin was told
 * and how often. A second completion, an abandoned compose, or a result whose `sent` is not true
 * produce no event and no notice.
 */
#include "mail_fixture.hpp"

// Another plugin hands a message to the mail plugin's compose panel and hears back once it is sent.
namespace tallyhour::mail {
namespace {

// Two plugins that log the `mail:sent` events they get; the first asks for the compose.
class MailHandOff : public MailFixture {
protected:
  void addPlugins(std::vector<PluginManifest>& plugins) override
  {
    for (const char* id : {"test.origin", "test.bystander"}) {
      PluginManifest plugin{Json{{"id", id}, {"name", id}, {"version", "1.0.0"}}, {}};
      // The lambda captures a std::string copy of the id, so each hook records its own plugin. It
      // also captures `this`, so events land in this fixture's `heard`.
      plugin.code.hooks["mail:sent"] = [this, id = std::string(id)](const Json& event,
                                                                    PluginApi&) -> Result<Json> {
        heard.push_back({{"plugin", id}, {"event", event}});
        return Json(nullptr);
      };
      plugins.push_back(std::move(plugin));
    }
  }

  void SetUp() override
  {
    MailFixture::SetUp();
    // This has to run after the fixture's SetUp, which builds the registry that includes the
    // plugins added above.
    origin = *registry->getPluginApi("test.origin");
  }

  // Hands a reminder over and answers the compose id the panel was opened with.
  std::string handOver()
  {
    // Clearing `opened` makes the size check below see only the panel opened by this hand-over.
    opened.clear();
    // The addresses are padded and repeated, and the subject is padded. The panel is expected to
    // receive them trimmed and de-duplicated in first-seen order.
    const auto handed = origin->app().composeMail({{"to", Json::array({" a@x.de ", "a@x.de", "b@y.de"})},
                                                   {"subject", " Reminder "},
                                                   {"text", "Please pay."},
                                                   {"ref", {{"reminder", "r1"}}}});
    EXPECT_TRUE(handed && *handed);
    if (opened.size() != 1)
      return {};
    EXPECT_EQ(opened[0]["plugin"], pluginId);
    EXPECT_EQ(opened[0]["panel"], "compose");
    const Json& compose = opened[0]["params"]["compose"];
    EXPECT_EQ(compose["to"], Json::array({"a@x.de", "b@y.de"}));
    EXPECT_EQ(compose["subject"], "Reminder");
    return compose["id"].get<std::string>();
  }

  [[nodiscard]] bool complete(const std::string& id, const Json& result)
  {
    // This returns the boolean the command yields. The dereference assumes the command itself
    // succeeded.
    return *run(commands::CoreMailComposeDone{.composeId = id, .result = result});
  }

  PluginApi* origin = nullptr;
  std::vector<Json> heard;
};

TEST_F(MailHandOff, NeedsAReadyProvider)
{
  EXPECT_FALSE(origin->app().mailComposeAvailable());
  configure();
  EXPECT_TRUE(origin->app().mailComposeAvailable());
}

TEST_F(MailHandOff, ASentMessageIsHeardByTheOriginAloneAndOnlyOnce)
{
  configure();
  // The clock is fixed so that the event's sentAt can be compared exactly.
  clock.set(1770000000000);
  const auto id = handOver();
  EXPECT_TRUE(complete(id, {{"sent", true}, {"mock", false}, {"to", Json::array({"a@x.de", "b@y.de"})}}));
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0]["plugin"], "test.origin");
  const Json& event = heard[0]["event"];
  EXPECT_EQ(event["ref"], Json({{"reminder", "r1"}}));
  EXPECT_EQ(event["to"], Json::array({"a@x.de", "b@y.de"}));
  EXPECT_EQ(event["cc"], Json::array());
  EXPECT_EQ(event["mock"], false);
  EXPECT_EQ(event["sentAt"], 1770000000000);
  EXPECT_EQ(notices, std::vector<std::string>{"success: Email sent to a@x.de, b@y.de."});
  // Nothing goes into the invoice log for a handed-over message.
  EXPECT_TRUE(stored()["sentLog"].empty());

  // A second completion with the same id returns false and changes nothing, so a compose completes
  // at most once.
  EXPECT_FALSE(complete(id, {{"sent", true}}));
  EXPECT_EQ(heard.size(), 1U);
  EXPECT_EQ(notices.size(), 1U);
}

TEST_F(MailHandOff, CancelledOrLeftComposesAreNotSent)
{
  configure();
  auto id = handOver();
  // A result of `sent: false`, or the non-boolean "yes", is accepted as a completion but sends
  // nothing.
  EXPECT_TRUE(complete(id, {{"sent", false}}));
  id = handOver();
  EXPECT_TRUE(complete(id, {{"sent", "yes"}}));
  id = handOver();
  registry->abandonCompose(id);
  EXPECT_FALSE(complete(id, {{"sent", true}}));
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(notices.empty());
}

TEST_F(MailHandOff, InvalidRequestsAreRefusedBeforeAnyPanelOpens)
{
  configure();
  // One "to" address plus these ten cc addresses makes 11 recipients, which the cases below
  // refuse.
  Json ten = Json::array();
  for (int i = 0; i < 10; ++i)
    ten.push_back("r" + std::to_string(i) + "@x.de");
  const Json one = {{"filename", "a.pdf"}, {"contentType", "application/pdf"}, {"contentBase64", "QUJD"}};
  // 1 MiB each ("==": two bytes less than three per four characters), and 1 MiB and one byte ("=").
  const auto attachment = [](std::string base64) {
    return Json{
        {"filename", "b.pdf"}, {"contentType", "application/pdf"}, {"contentBase64", std::move(base64)}};
  };
  // 1398104 base64 characters decode to 1398104 / 4 * 3 = 1048578 bytes, less 2 for "==", which is
  // 1048576 bytes.
  const Json mebibyte = attachment(std::string(1398102, 'A') + "==");
  // The same length with a single "=" decodes to 1048577 bytes, so the five attachments add up to
  // one byte over 5 MiB.
  const Json mebibyteAndOne = attachment(std::string(1398103, 'A') + "=");
  const std::pair<Json, std::string> cases[] = {
      {{{"to", Json::array({"a@x.de"})}, {"attachments", Json::array({one, one, one, one, one, one})}},
       "composeMail request has too many attachments"},
      {{{"to", Json::array({"a@x.de"})}, {"cc", ten}}, "composeMail request has too many recipients"},
      {{{"to", Json::array({"a@x.de"})},
        {"attachments", Json::array({mebibyte, mebibyte, mebibyte, mebibyte, mebibyteAndOne})}},
       "composeMail attachments are too large"},
      {{{"to", Json::array({" "})}}, "composeMail request needs at least one recipient"},
  };
  for (const auto& [request, message] : cases) {
    const auto handed = origin->app().composeMail(request);
    ASSERT_FALSE(handed) << message;
    EXPECT_EQ(handed.error().message, message);
  }
  EXPECT_TRUE(opened.empty());
  // Exactly 5 MiB and nine recipients pass.
  ten.erase(ten.begin());
  const auto handed = origin->app().composeMail(
      {{"to", Json::array({"a@x.de"})},
       {"cc", Json(ten.begin() + 1, ten.end())},
       {"attachments", Json::array({mebibyte, mebibyte, mebibyte, mebibyte, mebibyte})}});
  ASSERT_TRUE(handed) << handed.error().message;
  EXPECT_TRUE(*handed);
  EXPECT_EQ(opened.size(), 1U);
}

} // namespace
} // namespace tallyhour::mail
