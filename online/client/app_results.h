// Parts of the result dispatcher that others run on their own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace online {

// The getInitData blob into the game: checked with IsValidInitData (an
// invalid blob is logged and changes nothing), then CNetEvent, CNetConfig
// and the eight tables. True when it was imported.
bool ImportInitData(const uint8_t* blob, std::size_t size);

}  // namespace online
