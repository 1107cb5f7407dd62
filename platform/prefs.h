// The preference store: a tamper-resistant key-value store of integers, floats,
// strings and booleans. Every write is on disk at once (atomically).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace eng {

class PreferenceStore {
 public:
  enum class Type { Int, Float, String, Bool };
  virtual ~PreferenceStore() = default;
  virtual bool HasKey(const std::string& key) const = 0;
  // Reads; an absent key, or one stored with another type, gives 0, 0.0, "" or false.
  virtual int GetInt(const std::string& key) const = 0;
  virtual float GetFloat(const std::string& key) const = 0;
  virtual std::string GetString(const std::string& key) const = 0;
  virtual bool GetBool(const std::string& key) const = 0;
  virtual void SetInt(const std::string& key, int v) = 0;
  virtual void SetFloat(const std::string& key, float v) = 0;
  virtual void SetString(const std::string& key, const std::string& v) = 0;
  virtual void SetBool(const std::string& key, bool v) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  virtual void DeleteAll() = 0;
  virtual std::vector<std::string> Keys() const = 0;
  virtual bool TypeOf(const std::string& key, Type& out) const = 0;
  // Blocks until every write so far is on disk (tests, quit).
  virtual void Flush() {}
};

}  // namespace eng
