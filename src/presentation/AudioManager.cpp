#include "presentation/AudioManager.h"

#include <algorithm>

namespace glowshot {

int AudioManager::PlayedCount(const std::string& soundName) const {
    return static_cast<int>(std::count(played.begin(), played.end(), soundName));
}

}  // namespace glowshot
