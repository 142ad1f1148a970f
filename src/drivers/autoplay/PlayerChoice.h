#pragma once
// Who plays a run: the autoplay bot, or a person model of a named skill,
// spelled "bot" or "person:novice", "person:average", "person:expert".
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "drivers/autoplay/AutoplayBot.h"
#include "drivers/autoplay/PersonSkill.h"

namespace glowshot {

struct PlayerChoice {
    static constexpr const char* kAccepted = "bot or person:novice|average|expert";

    std::optional<PersonSkill> person;  // none: the bot

    static std::optional<PlayerChoice> Parse(std::string_view text);
    // Why `text` names no player, for an option's one-line error; empty when it does.
    static std::string Problem(std::string_view text);

    std::string Name() const;
    // The player itself; the bot plays with `bot`.
    std::unique_ptr<AutoplayPlayer> Make(const AutoplayBot::Settings& bot) const;
};

}  // namespace glowshot
