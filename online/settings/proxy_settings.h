// The proxy settings the service exchanges are made with, and the install
// folder the update runner starts from, each over the profile store.
#pragma once

#include <cstdint>
#include <string>

#include "online/settings/text_scrambler.h"

namespace online {

class CRPCBaseProxySettings {
 public:
  virtual ~CRPCBaseProxySettings() = default;
  // Proxy modes: 0 the system's configuration, 1 direct, 3 the named proxy.
  virtual void Load();
  // Writes "UseProxy", and with mode 3 the server, user and scrambled
  // password (an empty password deletes the stored one). 1 on success.
  virtual int Save();
  virtual const char* GetCompanyKey() const { return "Hollowick"; }
  virtual const char* GetProductKey() const = 0;
  virtual const char* GetSectionName() const { return "Login"; }
  virtual const char* GetUseProxyName() const { return "UseProxy"; }
  virtual const char* GetProxyServerName() const { return "ProxyServer"; }
  virtual const char* GetProxyUserName() const { return "ProxyUser"; }
  virtual const char* GetProxyPasswordName() const { return "ProxyPasswd"; }
  virtual uint32_t GetScrambleKey() const { return kBaseScrambleKey; }

  int use_proxy() const { return use_proxy_; }
  const std::string& proxy_server() const { return server_; }
  const std::string& proxy_user() const { return user_; }
  const std::string& proxy_password() const { return password_; }
  void Set(int use_proxy, std::string server, std::string user, std::string password) {
    use_proxy_ = use_proxy;
    server_ = std::move(server);
    user_ = std::move(user);
    password_ = std::move(password);
  }

 private:
  int use_proxy_ = 0;
  std::string server_;
  std::string user_;
  std::string password_;  // plain in memory
};

class CRPCProxySettings : public CRPCBaseProxySettings {
 public:
  const char* GetProductKey() const override { return "OrvexVS"; }
  const char* GetSectionName() const override { return "Configs"; }
  uint32_t GetScrambleKey() const override { return kGameScrambleKey; }
};

class CRPCBaseInstallInfo {
 public:
  virtual ~CRPCBaseInstallInfo() = default;
  virtual void Load(const char* default_path);
  virtual const std::string& GetInstallPath() const { return path_; }
  virtual const char* GetCompanyKey() const { return "Hollowick"; }
  virtual const char* GetProductKey() const = 0;
  virtual const char* GetSectionName() const { return "Install"; }
  virtual const char* GetValueName() const { return "InstallInfo"; }

 private:
  std::string path_;
};

class CRPCInstallInfo : public CRPCBaseInstallInfo {
 public:
  const char* GetProductKey() const override { return "OrvexVS"; }
  const char* GetSectionName() const override { return "InstallInfo"; }
};

}  // namespace online
