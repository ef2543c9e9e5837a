#pragma once
// Lines that may carry the Expo access token (eas-cli's output, Expo's answers) go to the
// build's log through this: the token's text shows as "***" in build.log and in every event.
#include <string>
#include <string_view>

#include "engine/build_logger.h"

namespace pelk::android {

// Every occurrence of secret, in any letter case, replaced by "***"; an empty secret changes
// nothing.
std::string mask_secret(std::string_view line, std::string_view secret);

// A sink that masks each line, then logs it through the build's own logger (page and
// build.log); stage and progress pass straight on. Wrap it in a BuildLogger without a file.
// A progress value also makes the lines so far visible in build.log: the cloud run sends one
// after each step and each pass while it waits.
class TokenMaskingSink : public engine::BuildSink {
 public:
  TokenMaskingSink(engine::BuildLogger& target, std::string secret)
      : target_(target), secret_(std::move(secret)) {}
  void log(std::string_view line) override { target_.log_line(mask_secret(line, secret_)); }
  void stage(std::string_view name) override { target_.sink().stage(name); }
  void progress(float pct) override {
    target_.sink().progress(pct);
    target_.flush();
  }
  std::string mask(std::string_view text) const { return mask_secret(text, secret_); }

 private:
  engine::BuildLogger& target_;
  std::string secret_;
};

}  // namespace pelk::android
