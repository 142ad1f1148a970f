/*
 * Builds the table of named sounds from generated tones, so no audio files are loaded here.
 */
#include "scene/Sounds.h"

namespace glowshot::Sounds {

using engine::AudioClip;
using Wave = AudioClip::Wave;

// Returns a new list on each call. Each name stands twice, for the sound and for its clip, so a
// rename must change both. BonusLaser has the same volume as Laser and differs in its tone and its
// raised pitch.
std::vector<Sound> Build() {
    // name, clip, volume, pitch: short and distinct, the shot quieter than the events around it.
    return {
        {"Button", AudioClip::Tone("Button", 880, 880, 0.06f, Wave::Square, 0.3f), 0.6f, 1},
        {"Laser", AudioClip::Tone("Laser", 1400, 300, 0.12f, Wave::Square, 0.25f), 0.5f, 1},
        {"BonusLaser", AudioClip::Tone("BonusLaser", 1800, 600, 0.1f, Wave::Square, 0.25f), 0.5f, 1.2f},
        {"SwitchOn", AudioClip::Tone("SwitchOn", 660, 990, 0.08f, Wave::Sine), 0.7f, 1},
        {"Lose", AudioClip::Tone("Lose", 400, 80, 0.6f, Wave::Square, 0.4f), 0.9f, 1},
        {"EnemySpawn", AudioClip::Tone("EnemySpawn", 200, 200, 0.15f, Wave::Noise, 0.3f), 0.5f, 1},
        {"ClearStage", AudioClip::Tone("ClearStage", 523, 1046, 0.3f, Wave::Sine), 0.8f, 1},
        {"LevelUp", AudioClip::Tone("LevelUp", 392, 1568, 0.7f, Wave::Sine), 0.9f, 1},
        {"SpaceShipFly", AudioClip::Tone("SpaceShipFly", 100, 100, 0.8f, Wave::Noise, 0.25f), 0.6f, 1},
    };
}

}  // namespace glowshot::Sounds
