/*
 * Moves the proxy settings and the install path between memory and a ProfileStore. The virtual
 * getters supply keys, section and value names, so a derived class redirects the storage without
 * changing Load or Save.
 */
#include "online/settings/proxy_settings.h"

#include "online/settings/profile_store.h"

namespace online {

void CRPCBaseProxySettings::Load() {
  const ProfileStore store(GetProductKey(), GetCompanyKey());
  const char* section = GetSectionName();
  use_proxy_ = store.ReadInt(section, GetUseProxyName(), 0);
  // Unknown modes, 2 for instance, fall back to the system's configuration.
  if (use_proxy_ != 0 && use_proxy_ != 1 && use_proxy_ != 3) use_proxy_ = 0;
  server_ = store.ReadString(section, GetProxyServerName(), nullptr);
  user_ = store.ReadString(section, GetProxyUserName(), nullptr);
  // Cleared first, so a missing or undecodable stored password can't leave the previous one in
  // place.
  password_.clear();
  const std::string stored = store.ReadString(section, GetProxyPasswordName(), nullptr);
  if (!stored.empty()) {
    if (auto plain = UnscrambleText(stored, GetScrambleKey())) password_ = std::move(*plain);
  }
}

int CRPCBaseProxySettings::Save() {
  ProfileStore store(GetProductKey(), GetCompanyKey());
  const char* section = GetSectionName();
  // `ok &=` keeps a failure while the remaining writes still run. Modes other than 3 leave the
  // stored server, user and password untouched.
  int ok = store.WriteInt(section, GetUseProxyName(), use_proxy_);
  if (use_proxy_ == 3) {
    ok &= store.WriteString(section, GetProxyServerName(), server_.c_str());
    ok &= store.WriteString(section, GetProxyUserName(), user_.c_str());
    const auto scrambled = ScrambleText(password_, GetScrambleKey());
    ok &= store.WriteString(section, GetProxyPasswordName(), scrambled ? scrambled->c_str() : nullptr);
  }
  return ok;
}

void CRPCBaseInstallInfo::Load(const char* default_path) {
  const ProfileStore store(GetProductKey(), GetCompanyKey());
  path_ = store.ReadString(GetSectionName(), GetValueName(), default_path);
}

}  // namespace online
