#ifndef READREACH_H
#define READREACH_H

// How much one read of the lesson's streams asks for. Normally a batch from every stream
// at once; a reply longer than the bound narrows the reads, first to one entry a stream,
// then to one stream at a time, and an entry too long even alone is passed. Once the
// narrowed reads have caught up, the batch comes back.
class ReadReach
{
public:
    static constexpr int Batch = 500;
    enum class Step { Narrowed, PassEntry };

    explicit ReadReach(int streams);

    int count() const { return m_level == Level::Batch ? Batch : 1; }
    // A blocked read waits for any stream; the narrowed ones only look, so that one stream
    // alone does not hold the others up.
    bool blocks() const { return m_level == Level::Batch; }
    // The stream to read alone, counted from 0; -1 while every stream is read at once.
    int alone() const { return m_level == Level::Alone ? m_alone : -1; }

    // A read's reply was longer than the bound: narrower reads, or the entry it began
    // with is to be passed.
    Step tooLong();
    // A read came back, with entries or without: caught up, the batch comes back.
    void read(bool anything);
    // The entry too long to read was passed.
    void passed();

private:
    enum class Level { Batch, OneEach, Alone };

    void nextStream();

    Level m_level = Level::Batch;
    int m_streams;
    int m_alone = 0;
    // Streams in a row that had nothing, reading one at a time.
    int m_quiet = 0;
};

#endif // READREACH_H
