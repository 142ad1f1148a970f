/*
 * Turns the text that picks who plays into a choice, and the choice into a player. A choice
 * without a skill stands for the bot, so naming and building both test just that one field.
 */
#include "drivers/autoplay/PlayerChoice.h"

#include <fmt/format.h>

#include "drivers/autoplay/PersonPlayer.h"

namespace glowshot {

std::optional<PlayerChoice> PlayerChoice::Parse(std::string_view text) {
    if (text == "bot") return PlayerChoice{};
    constexpr std::string_view prefix = "person:";
    // substr stops at the text's own end, so a shorter text compares unequal here instead of
    // throwing.
    if (text.substr(0, prefix.size()) != prefix) return std::nullopt;
    const auto skill = PersonSkill::Named(text.substr(prefix.size()));
    if (!skill) return std::nullopt;
    return PlayerChoice{skill};
}

std::string PlayerChoice::Problem(std::string_view text) {
    return Parse(text) ? std::string() : fmt::format("must be {}, not {:?}", kAccepted, text);
}

std::string PlayerChoice::Name() const { return person ? fmt::format("person:{}", person->name) : "bot"; }

std::unique_ptr<AutoplayPlayer> PlayerChoice::Make(const AutoplayBot::Settings& bot) const {
    if (person) return std::make_unique<PersonPlayer>(*person);
    return std::make_unique<AutoplayBot>(bot);
}

}  // namespace glowshot
