// The C++ side of the interoperability test (interop.mjs), which checks the stored formats
// against Node's independent crypto implementation.
//
//   crypto_interop_tool seal   prints records made here: a stored envelope with its raw key, a
//                              password envelope, an app-lock verifier and data-key parameters with
//                              an envelope made under that data key
//   crypto_interop_tool open   reads records made by Node on standard input and prints what this
//                              program makes of them

#include "core/base/base64.hpp"
#include "core/crypto/app_lock.hpp"
#include "core/crypto/data_key.hpp"
#include "core/crypto/envelope.hpp"
#include "core/crypto/primitives.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"

#include <iostream>
#include <iterator>
#include <string>

namespace tallyhour {
namespace {

const std::string kPlaintext = R"({"name":"Müller – Ünïcödé 😀","entries":[1,2.5,null,true],"note":"a\"b"})";

template <class T> T orExit(Result<T> result, const char* what)
{
  if (!result) {
    std::cerr << what << ": " << result.error().code << " " << result.error().message << "\n";
    std::exit(2);
  }
  return std::move(*result);
}

int seal()
{
  const I18n i18n(Language::en);
  const std::string keyBytes = orExit(randomBytes(SecretKey::size), "random key");
  const SecretKey key = orExit(SecretKey::fromBytes(keyBytes), "key");
  const DataEncryption data = orExit(createDataKey("data password 1", i18n), "data key");

  Json out = Json::object();
  out["plaintext"] = kPlaintext;
  out["key"] = encodeBase64(keyBytes);
  out["envelope"] = orExit(encryptData(kPlaintext, key), "envelope");
  out["password"] = "backup password ß";
  out["passwordEnvelope"] =
      orExit(encryptForPassword(kPlaintext, "backup password ß", i18n), "password envelope");
  out["verifierPassword"] = "lock ü";
  out["verifier"] = orExit(makeAppLockVerifier("lock ü", EncryptionSetUp::No, i18n), "verifier");
  out["paramsPassword"] = "data password 1";
  out["params"] = dataCryptoParamsText(data.params);
  out["loadedKeyEnvelope"] = orExit(encryptWithLoadedKey(kPlaintext, &data), "loaded-key envelope");
  std::cout << dumpJson(out) << "\n";
  return 0;
}

Json outcome(const Result<std::string>& result)
{
  return result ? Json(*result) : Json{{"error", result.error().code}};
}

int open()
{
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const Json in = orExit(parseJson(input), "input");
  const auto keyBytes = decodeBase64(in.at("key").get<std::string>());
  const SecretKey key = orExit(SecretKey::fromBytes(keyBytes.value_or("")), "key");

  Json out = Json::object();
  out["envelope"] = outcome(decryptData(in.at("envelope"), key));
  out["passwordEnvelope"] =
      outcome(decryptPasswordEnvelope(in.at("passwordEnvelope"), in.at("password").get<std::string>()));
  out["verifier"] =
      verifyAppPassword(in.at("verifier").get<std::string>(), in.at("verifierPassword").get<std::string>());
  out["wrongVerifier"] = verifyAppPassword(in.at("verifier").get<std::string>(), "not the password");
  std::cout << dumpJson(out) << "\n";
  return 0;
}

} // namespace
} // namespace tallyhour

int main(int argc, char** argv)
{
  const std::string command = argc == 2 ? argv[1] : "";
  if (command == "seal")
    return tallyhour::seal();
  if (command == "open")
    return tallyhour::open();
  std::cerr << "usage: crypto_interop_tool seal|open\n";
  return 64;
}
