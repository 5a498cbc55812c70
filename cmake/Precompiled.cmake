# Precompiled headers. Reading the same standard, Qt and test-framework headers again in every file is
# most of a cold build (a typical view spends four fifths of its compile just parsing them), and a cold
# build on two cores has to stay well inside half an hour. Each target reads them once, from a header
# it precompiles with its own flags. Only headers that never change with our code go in, so an edit
# rebuilds exactly what it rebuilt before; every file still includes what it uses, and a build with
# the option off checks that it does.
option(TOVARIN_PCH "Precompile the standard, Qt and test-framework headers of each target" ON)

set(TOVARIN_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <set> <string> <string_view> <unordered_map> <unordered_set>
  <utility> <variant> <vector>)
set(TOVARIN_PCH_QT
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QTimer> <QtCore/QPointer>
  <QtCore/QDateTime> <QtCore/QUrl> <QtCore/QVariantAnimation> <QtGui/QPainter> <QtGui/QPainterPath>
  <QtGui/QColor> <QtGui/QFont> <QtGui/QFontMetrics> <QtGui/QMouseEvent> <QtGui/QKeyEvent>
  <QtGui/QImage> <QtGui/QPixmap> <QtWidgets/QWidget> <QtWidgets/QApplication> <QtWidgets/QLabel>
  <QtWidgets/QBoxLayout> <QtWidgets/QAbstractButton>)
set(TOVARIN_PCH_TEST <gtest/gtest.h> <fstream>)
set(TOVARIN_PCH_QTTEST <QtTest/QTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir> <QtCore/QDir> <QtCore/QFile>)

# tovarin_precompile(target [QT] [TEST] [QTTEST]): QT adds the Qt headers, TEST the test framework's,
# QTTEST Qt's test headers.
function(tovarin_precompile target)
  if(NOT TOVARIN_PCH)
    return()
  endif()
  cmake_parse_arguments(PCH "QT;TEST;QTTEST" "" "" ${ARGN})
  set(headers ${TOVARIN_PCH_STD})
  if(PCH_QT)
    list(APPEND headers ${TOVARIN_PCH_QT})
  endif()
  if(PCH_TEST)
    list(APPEND headers ${TOVARIN_PCH_TEST})
  endif()
  if(PCH_QTTEST)
    list(APPEND headers ${TOVARIN_PCH_QTTEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# tovarin_precompile_from(target other): the target reads the other's precompiled header (their flags
# match but for definitions the header does not read).
function(tovarin_precompile_from target other)
  if(TOVARIN_PCH)
    target_precompile_headers(${target} REUSE_FROM ${other})
  endif()
endfunction()
