#include "shell/app/handlers.hpp"

#include "connectors/git/repository.hpp"
#include "connectors/smtp/mail.hpp"

#include <exception>

// The mail and git connectors. They run on the worker pool, keep nothing between calls and answer
// a foreseen failure with `{error, field?, recipient?}`.
namespace tallyhour::shell {
namespace {

namespace connectors = tallyhour::connectors;

// A record argument whose members have the wrong types is the bridge's refusal, as for any
// undecodable argument.
Reply undecodable(std::string_view command, const connectors::DecodeFailure& failure)
{
  return refusal(commands::argumentRejection(command, failure.key, "is missing or has the wrong type"));
}

Reply refused(const connectors::Failure& failure)
{
  return Reply::failure(connectors::toJson(failure));
}

// A job that cannot finish (out of memory, a library's exception) still answers with the command's
// own code for it.
template <class Work> Reply guarded(const char* unfinished, Work work)
{
  try {
    return work();
  } catch (const std::exception&) {
    return refused({unfinished});
  }
}

} // namespace

Reply handle(AppContext&, const c::MailSend& command)
{
  return guarded("internalError", [&] {
    const auto request = connectors::smtp::decodeSendRequest(command.request, "request");
    if (!request)
      return undecodable(command.commandName, request.error());
    const auto sent = connectors::smtp::mailSend(*request);
    if (!sent)
      return refused(sent.error());
    return Reply::success(toJson(replies::MailSent{.recipients = *sent}));
  });
}

Reply handle(AppContext&, const c::MailVerify& command)
{
  return guarded("internalError", [&] {
    const auto config = connectors::smtp::decodeSmtpConfig(command.smtp, "smtp");
    if (!config)
      return undecodable(command.commandName, config.error());
    if (const auto verified = connectors::smtp::mailVerify(*config); !verified)
      return refused(verified.error());
    return Reply::success(toJson(replies::MailVerified{}));
  });
}

Reply handle(AppContext&, const c::GitFindRepositories& command)
{
  return guarded("failed", [&] {
    const auto search = connectors::git::gitFindRepositories(command.root);
    return search ? Reply::success(connectors::git::toJson(*search)) : refused(search.error());
  });
}

Reply handle(AppContext&, const c::GitActivityLog& command)
{
  return guarded("failed", [&] {
    const auto request = connectors::git::decodeLogRequest(command.request, "request");
    if (!request)
      return undecodable(command.commandName, request.error());
    const auto log = connectors::git::gitActivityLog(*request);
    return log ? Reply::success(connectors::git::toJson(*log)) : refused(log.error());
  });
}

} // namespace tallyhour::shell
