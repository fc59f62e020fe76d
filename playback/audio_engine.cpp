/*
 * Pairs the protected steps of an engine with their notifications, each raised after the step
 * returns, whatever the step achieved.
 */
#include "playback/audio_engine.h"

AudioEngine::AudioEngine(QObject* parent)
    : QObject(parent)
{
}

AudioEngine::~AudioEngine() = default;

void AudioEngine::play()
{
    play_stream();
    emit playing();
}

void AudioEngine::stop()
{
    stop_stream();
    emit stopped();
}

void AudioEngine::read_meta_tags()
{
    for (const QString& tag : current_meta_tags())
        emit meta_tag(tag);
    emit meta_done();
}
