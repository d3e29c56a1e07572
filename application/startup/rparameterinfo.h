#pragma once
// The start-up settings of the workstation (the main window's
// CurrentParameters): the switches of the command line and the product's
// section of the ini file.
//
// Init must run once before any getter: it takes the switches "i" (ini file,
// default: the program's path with the extension ".ini"), "p" (the product,
// i.e. the ini section; without it the section OwnProductName, which the
// program's shipped Zemostudio.ini holds), "m" (model file, default: a
// positional argument),
// "s", "l", "u" and "la". The skin, language, unit and licence getters answer
// their switch, else the ini key; a non-empty answer is kept, an empty one is
// looked up again on each call. The ini file is only read, and opened anew on
// every lookup; a missing file, product, section or key gives the default.
//
// Ini integers are decimal, or hexadecimal with a leading "$" or "0x";
// colours are 0x00BBGGRR or a system colour (0xFF0000nn).
#include <QColor>

#include "startup/rcommandlineinfo.h"

class rParameterInfo : public rCommandLineInfo {
  Q_OBJECT
public:
  explicit rParameterInfo(QObject* owner = nullptr);
  rParameterInfo(QObject* owner, const QStringList& arguments, const rString& programPath);
  ~rParameterInfo() override;

  static constexpr const char* OwnProductName = "Zemostudio";
  void Init();

  const rString& GetIniFile() const { return iniFile_; }
  void SetIniFile(const rString& file) { iniFile_ = file; }
  const rString& GetProductName() const { return productName_; }
  // The ini section read: the product, or OwnProductName without one.
  rString GetSection() const;
  void SetProductName(const rString& name) { productName_ = name; }
  const rString& GetModelFile() const { return modelFile_; }

  // One key of the product section, or empty.
  rString ReadFromIniFile(const rString& key) const;
  // The local path of name resolved against the program (a relative name
  // lands in the program's folder, an absolute one stays).
  rString ExpAppFileName(const rString& name) const;

  rString GetSkinFile();
  rString GetLanguage();
  rString GetUnitFile();
  rString GetLicenseAgreementFile();
  rString GetLogoLink();
  rString GetWebCat();
  rString GetMainToolBarName() const;
  rString GetTabPanelName(int n) const;
  rString GetHiddenElement(int n) const;
  rString GetMainToolButton(int n) const;
  // "Color<n>"; the palette's window colour when there is none.
  QColor GetColor(int n) const;
  bool GetShowClock() const;
  bool GetShowLoop() const;

  // The text of an ini integer as the ini reader reads it; false (value
  // untouched) when it is no integer.
  static bool ParseIniInteger(const rString& text, int& value);
  // A colour value of the ini file (0x00BBGGRR or a system colour).
  static QColor ColorFromValue(int value);

private:
  bool HasProductSection() const;
  int ReadIniInteger(const rString& key, int defaultValue) const;
  rString FieldOrIni(rString& field, const char* key);

  rString iniFile_;
  rString productName_;
  rString modelFile_;
  rString skinFile_;
  rString language_;
  rString unitFile_;
  rString licenseFile_;
  rString logoLink_;
  rString webCat_;
};
