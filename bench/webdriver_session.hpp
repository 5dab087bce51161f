#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <sys/types.h>

namespace tallyhour::bench {

// The real program driven the way the end-to-end tests drive it: started by WebKitWebDriver in
// automation mode, with scripts run in its page. Just enough of the WebDriver protocol for
// measurements; the program inherits this process's environment.
class WebDriverSession {
public:
  // Starts the driver and, through it, `binary`; nullopt with `problem` set when either fails.
  static std::optional<WebDriverSession> start(const std::string& binary, std::string& problem);
  WebDriverSession(WebDriverSession&& other) noexcept;
  WebDriverSession& operator=(WebDriverSession&&) = delete;
  ~WebDriverSession();

  // Runs `script` in the page as an asynchronous WebDriver script (its last argument is the
  // callback) and returns the value it passed on; nullopt when the script failed or timed out.
  std::optional<nlohmann::json> runAsync(const std::string& script,
                                         const nlohmann::json& arguments = nlohmann::json::array());

  // The driver's process; the program runs below it.
  pid_t driverProcess() const { return driver_; }

private:
  WebDriverSession(pid_t driver, int port, std::string session);
  std::optional<nlohmann::json> request(const char* method, const std::string& path,
                                        const nlohmann::json* body);

  pid_t driver_ = 0;
  int port_ = 0;
  std::string session_;
};

} // namespace tallyhour::bench
