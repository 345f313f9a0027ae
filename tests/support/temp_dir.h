#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace pelora::test {

// A temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const QString& path() const { return path_; }
#ifdef _WIN32
    QString file(const QString& name) const {
        return path_ + u'\\' + QString(name).replace(u'/', u'\\');
    }
#else
    QString file(const QString& name) const { return path_ + u'/' + name; }
#endif
    // Writes bytes to a file under the folder (creating subfolders), returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    QString mkdir(const QString& name) const;

  private:
    QString path_;
};

// Moves the process into a folder for the fixture's life.
class CurrentFolder {
  public:
    explicit CurrentFolder(const QString& path);
    ~CurrentFolder();

  private:
    std::string previous_;
};

}  // namespace pelora::test
