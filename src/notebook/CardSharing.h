// Posts a card to everyone on the call through the Pavix CLI.
// Placeholder until card sharing lands.
#pragma once

class CardSharing {
public:
    CardSharing() = default;
};
