#pragma once

#include "Leveller.h"
#include "Loudness.h"
#include "audiofiles/AudioFileWriter.h"
#include "audiofiles/PendingFiles.h"
#include "audiofiles/SystemFiles.h"

/** The levelling library's names as the command line speaks them. */
namespace host
{
namespace files = levelling::files;

using levelling::AudioFileReader;
using levelling::AudioFileWriter;
using levelling::AudioInput;
using levelling::BufferInput;
using levelling::chooseOutputEncoding;
using levelling::Container;
using levelling::containerForExtension;
using levelling::containerForName;
using levelling::decibelsOf;
using levelling::describe;
using levelling::Encoding;
using levelling::extensionFor;
using levelling::FileError;
using levelling::formatDecibels;
using levelling::Levelling;
using levelling::LevellingJob;
using levelling::LevellingReport;
using levelling::LoudnessMeasure;
using levelling::LoudnessMeter;
using levelling::LoudnessReading;
using levelling::measureLoudness;
using levelling::PendingFiles;
using levelling::RiderReading;
using levelling::SampleFormat;
} // namespace host
