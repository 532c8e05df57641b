import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BooleanSupplier;

/**
 * QX_to_Hexastack called from 8 Java threads at once: 7 callers of every
 * native method, and one thread that opens and closes the documents
 * spectral.qx2, rgb102030.qx2 and modalities.qx2 in turn under them.
 *
 * <p>Every answer must be one a document gives from a single thread: the
 * copies hold the document's known pixels, metadata and parameters what a
 * single-threaded pass over the same document read, and a failure (false,
 * an untouched array, -1, 0.0 or "") only where no document is open or the
 * open one has no such image.
 *
 * <p>Usage: BridgeThreadTest FIXTURE_DIR. Prints one line per failed check
 * (the first few) and "N passed, N failed"; exits 1 on a failure.
 */
public class BridgeThreadTest {
    private static final int CALLERS = 7;
    private static final int CALLS_PER_THREAD = 600;
    // Calls the callers make while one document stays open, or none: at
    // least this many, at most twice as many (and the calls under way).
    private static final int CALLS_PER_PHASE = 24;

    private static final AtomicInteger passed = new AtomicInteger();
    private static final AtomicInteger failed = new AtomicInteger();

    private static void check(String what, boolean ok) {
        if (ok) {
            passed.incrementAndGet();
        } else if (failed.incrementAndGet() <= 20) {
            System.out.println("FAILED: " + what);
        }
    }

    // A document as the copies see it: the stored bytes of image (c, t),
    // rows of rowBytes, or null where the document has no such image.
    private abstract static class Doc {
        final String file;
        final int width, height, rowBytes;
        final boolean colour8;

        Doc(String file, int width, int height, int rowBytes, boolean colour8) {
            this.file = file;
            this.width = width;
            this.height = height;
            this.rowBytes = rowBytes;
            this.colour8 = colour8;
        }

        abstract int sample(int c, int t, int x, int y, int k);

        abstract boolean hasImage(int c, int t);

        int samplesPerPixel() {
            return colour8 ? 3 : 1;
        }

        int sampleBytes() {
            return 1;
        }

        byte[] stored(int c, int t) {
            if (!hasImage(c, t))
                return null;
            byte[] bytes = new byte[rowBytes * height];
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int k = 0; k < samplesPerPixel(); ++k) {
                        int v = sample(c, t, x, y, k);
                        int at = y * rowBytes + (x * samplesPerPixel() + k) * sampleBytes();
                        bytes[at] = (byte) v;
                        if (sampleBytes() == 2)
                            bytes[at + 1] = (byte) (v >> 8);
                    }
            return bytes;
        }
    }

    // 3 channels x 10 time points, 24 x 10 pixels of 12 bits in 16.
    private static final Doc SPECTRAL = new Doc("spectral.qx2", 24, 10, 48, false) {
        int sample(int c, int t, int x, int y, int k) {
            return (100 + 1000 * c + 97 * t + 3 * x + 17 * y) % 4096;
        }

        boolean hasImage(int c, int t) {
            return c < 3 && t < 10;
        }

        int sampleBytes() {
            return 2;
        }
    };

    // One 3 x 2 RGB frame of 8 bits; no channel loop, so c is ignored.
    private static final Doc RGB = new Doc("rgb102030.qx2", 3, 2, 12, true) {
        int sample(int c, int t, int x, int y, int k) {
            return 10 * (k + 1) + 40 * x + 80 * y;
        }

        boolean hasImage(int c, int t) {
            return t == 0;
        }
    };

    // 8 channels of 6 x 4 pixels of 8 bits; no time loop, so t is ignored.
    private static final Doc MODALITIES = new Doc("modalities.qx2", 6, 4, 8, false) {
        int sample(int c, int t, int x, int y, int k) {
            return 20 * c + x + 7 * y;
        }

        boolean hasImage(int c, int t) {
            return c < 8;
        }
    };

    private static final Doc[] DOCS = {SPECTRAL, RGB, MODALITIES};

    private enum Kind { BYTES, SHORTS, INTS, RGB_PLANES, TIME, ZPOS, POINT, WAVE, OBJECTIVE, MODALITY, PARAM }

    private static final String[] KEYS = {"width", "height", "image", "color", "dim", "bpp",
                                          "channels", "zstacks", "timeslices", "points"};
    private static final int ARRAY_LENGTH = 480;
    private static final byte BYTE_FILL = 0x5A;
    private static final short SHORT_FILL = 0x5A5A;
    private static final int INT_FILL = 0x7F5A5A5A;

    // One call: its kind and coordinates (c, t; z and p are never loops of
    // these documents), or the key index for PARAM.
    private static final class Call {
        final Kind kind;
        final int c, t;

        Call(Kind kind, int c, int t) {
            this.kind = kind;
            this.c = c;
            this.t = t;
        }

        @Override
        public String toString() {
            return kind + (kind == Kind.PARAM ? " " + KEYS[c] : " (c " + c + ", t " + t + ")");
        }
    }

    // The answer of a call as text: the result and what the arrays hold
    // afterwards.
    private static String perform(Call call) {
        switch (call.kind) {
        case BYTES: {
            byte[] a = new byte[ARRAY_LENGTH];
            Arrays.fill(a, BYTE_FILL);
            boolean ok = QX_to_Hexastack.copyQx2ImageByte(a, call.c, 0, call.t, 0);
            return ok + Arrays.toString(a);
        }
        case SHORTS: {
            short[] a = new short[ARRAY_LENGTH / 2];
            Arrays.fill(a, SHORT_FILL);
            boolean ok = QX_to_Hexastack.copyQx2ImageShort(a, call.c, 0, call.t, 0);
            return ok + Arrays.toString(a);
        }
        case INTS: {
            int[] a = new int[ARRAY_LENGTH / 2];
            Arrays.fill(a, INT_FILL);
            boolean ok = QX_to_Hexastack.copyQx2ImageInt(a, call.c, 0, call.t, 0);
            return ok + Arrays.toString(a);
        }
        case RGB_PLANES: {
            byte[][] a = new byte[3][ARRAY_LENGTH / 2];
            for (byte[] plane : a)
                Arrays.fill(plane, BYTE_FILL);
            boolean ok = QX_to_Hexastack.copyQx2ImageRGB(a[0], a[1], a[2], call.c, 0, call.t, 0);
            return ok + Arrays.deepToString(a);
        }
        case TIME:
            return "" + QX_to_Hexastack.getQx2ImageTime(call.c, 0, call.t, 0);
        case ZPOS:
            return "" + QX_to_Hexastack.getQx2ImageZPos(call.c, 0, call.t, 0);
        case POINT:
            return QX_to_Hexastack.getQx2ImagePoint(call.c, 0, call.t, 0);
        case WAVE:
            return QX_to_Hexastack.getQx2ImageWave(call.c, 0, call.t, 0);
        case OBJECTIVE:
            return QX_to_Hexastack.getQx2ImageObjective(call.c, 0, call.t, 0);
        case MODALITY:
            return QX_to_Hexastack.getQx2ImageModality(call.c, 0, call.t, 0);
        default:
            return "" + QX_to_Hexastack.getQx2Param(KEYS[call.c]);
        }
    }

    // The copies' answers from the document's known pixels (doc null: none
    // open); null for the other kinds.
    private static String expectedCopy(Doc doc, Call call) {
        byte[] stored = doc == null ? null : doc.stored(call.c, call.t);
        switch (call.kind) {
        case BYTES: {
            byte[] a = new byte[ARRAY_LENGTH];
            Arrays.fill(a, BYTE_FILL);
            if (stored != null)
                System.arraycopy(stored, 0, a, 0, stored.length);
            return (stored != null) + Arrays.toString(a);
        }
        case SHORTS: {
            short[] a = new short[ARRAY_LENGTH / 2];
            Arrays.fill(a, SHORT_FILL);
            if (stored != null)
                for (int i = 0; i < (stored.length + 1) / 2; ++i) {
                    int high = 2 * i + 1 < stored.length ? stored[2 * i + 1] & 0xFF : 0;
                    a[i] = (short) ((stored[2 * i] & 0xFF) | high << 8);
                }
            return (stored != null) + Arrays.toString(a);
        }
        case INTS: {
            int[] a = new int[ARRAY_LENGTH / 2];
            Arrays.fill(a, INT_FILL);
            boolean ok = stored != null && doc.colour8;
            for (int i = 0; ok && i < doc.width * doc.height; ++i) {
                int x = i % doc.width, y = i / doc.width;
                int s0 = doc.sample(call.c, call.t, x, y, 0), s1 = doc.sample(call.c, call.t, x, y, 1),
                    s2 = doc.sample(call.c, call.t, x, y, 2);
                a[i] = INT_FILL & 0xFF000000 | s0 << 16 | s2 << 8 | s1;
            }
            return ok + Arrays.toString(a);
        }
        case RGB_PLANES: {
            byte[][] a = new byte[3][ARRAY_LENGTH / 2];
            for (byte[] plane : a)
                Arrays.fill(plane, BYTE_FILL);
            boolean ok = stored != null && doc.colour8;
            // first takes the first sample, third the second, second the third.
            int[] planeOfSample = {0, 2, 1};
            for (int i = 0; ok && i < doc.width * doc.height; ++i) {
                int x = i % doc.width, y = i / doc.width;
                for (int k = 0; k < 3; ++k)
                    a[planeOfSample[k]][i] = (byte) doc.sample(call.c, call.t, x, y, k);
            }
            return ok + Arrays.deepToString(a);
        }
        default:
            return null;
        }
    }

    // The quiet failure of a call: false and the arrays untouched, 0.0, ""
    // or -1.
    private static String failure(Call call) {
        switch (call.kind) {
        case TIME:
        case ZPOS:
            return "0.0";
        case PARAM:
            return "-1";
        case POINT:
        case WAVE:
        case OBJECTIVE:
        case MODALITY:
            return "";
        default:
            return expectedCopy(null, call);
        }
    }

    private static List<Call> allCalls() {
        List<Call> calls = new ArrayList<>();
        for (Kind kind : Kind.values()) {
            if (kind == Kind.PARAM) {
                for (int key = 0; key < KEYS.length; ++key)
                    calls.add(new Call(kind, key, 0));
                continue;
            }
            for (int c = 0; c <= 8; ++c)
                for (int t = 0; t <= 10; ++t)
                    calls.add(new Call(kind, c, t));
        }
        return calls;
    }

    // From one thread: each document's answer to every call, the copies
    // checked against the known pixels; and the answers with none open.
    private static List<List<String>> referenceAnswers(String dir, List<Call> calls) {
        List<List<String>> answers = new ArrayList<>();
        for (Doc doc : DOCS) {
            check("open " + doc.file + " alone", QX_to_Hexastack.openQx2(dir, doc.file));
            List<String> mine = new ArrayList<>();
            for (Call call : calls) {
                String answer = perform(call);
                String known = expectedCopy(doc, call);
                if (known != null)
                    check(doc.file + " " + call + " from one thread", answer.equals(known));
                mine.add(answer);
            }
            answers.add(mine);
            QX_to_Hexastack.closeQx2();
        }
        List<String> none = new ArrayList<>();
        for (Call call : calls) {
            String answer = perform(call);
            check(call + " fails without a document", answer.equals(failure(call)));
            none.add(answer);
        }
        answers.add(none);
        return answers;
    }

    public static void main(String[] args) throws Exception {
        String dir = args[0] + "/";
        List<Call> calls = allCalls();
        List<List<String>> answers = referenceAnswers(dir, calls);
        int noneIndex = DOCS.length;

        // The answers a call may give under the threads, and which document
        // each answer names (several when they agree).
        List<Set<String>> allowed = new ArrayList<>();
        for (int i = 0; i < calls.size(); ++i) {
            Set<String> set = new HashSet<>();
            for (List<String> mine : answers)
                set.add(mine.get(i));
            allowed.add(set);
        }

        Pacing pacing = new Pacing();
        // Per document, the answers that only it gives: proof that the
        // callers met it open.
        AtomicInteger[] ownAnswers = new AtomicInteger[DOCS.length];
        for (int d = 0; d < DOCS.length; ++d)
            ownAnswers[d] = new AtomicInteger();
        AtomicInteger noneAnswers = new AtomicInteger();
        AtomicInteger opens = new AtomicInteger();

        Thread opener = new Thread(() -> {
            try {
                for (int d = 0; !pacing.callersDone.get(); d = (d + 1) % DOCS.length) {
                    String file = DOCS[d].file;
                    check("open " + file + " under the callers",
                          pacing.switchTo(() -> QX_to_Hexastack.openQx2(dir, file)));
                    check("close under the callers", pacing.switchTo(QX_to_Hexastack::closeQx2));
                    opens.incrementAndGet();
                }
            } catch (Throwable e) {
                check("opener threw " + e, false);
            } finally {
                pacing.openerStopped.set(true);
            }
        });

        List<Thread> callers = new ArrayList<>();
        AtomicInteger running = new AtomicInteger(CALLERS);
        for (int n = 0; n < CALLERS; ++n) {
            final int id = n;
            callers.add(new Thread(() -> {
                try {
                    // A fixed walk through the calls, different per thread.
                    long state = 0x9E3779B97F4A7C15L * (id + 1);
                    for (int i = 0; i < CALLS_PER_THREAD; ++i) {
                        state = state * 6364136223846793005L + 1442695040888963407L;
                        int which = (int) ((state >>> 33) % calls.size());
                        Call call = calls.get(which);
                        pacing.awaitTurn();
                        String answer = perform(call);
                        pacing.callsMade.incrementAndGet();
                        if (!allowed.get(which).contains(answer)) {
                            check(call + " gave an answer of no document: "
                                  + answer.substring(0, Math.min(answer.length(), 120)), false);
                            continue;
                        }
                        passed.incrementAndGet();
                        int only = -1;
                        for (int d = 0; d <= DOCS.length; ++d)
                            if (answers.get(d).get(which).equals(answer))
                                only = only == -1 ? d : -2;
                        if (only == noneIndex)
                            noneAnswers.incrementAndGet();
                        else if (only >= 0)
                            ownAnswers[only].incrementAndGet();
                    }
                } catch (Throwable e) {
                    check("caller " + id + " threw " + e, false);
                } finally {
                    if (running.decrementAndGet() == 0)
                        pacing.callersDone.set(true);
                }
            }));
        }

        opener.start();
        for (Thread caller : callers)
            caller.start();
        for (Thread caller : callers)
            caller.join();
        opener.join();
        QX_to_Hexastack.closeQx2();

        check("the opener went round the documents (" + opens.get() + " opens)",
              opens.get() >= DOCS.length);
        for (int d = 0; d < DOCS.length; ++d)
            check("answers only " + DOCS[d].file + " gives: " + ownAnswers[d].get(), ownAnswers[d].get() > 0);
        check("answers only without a document: " + noneAnswers.get(), noneAnswers.get() > 0);
        check("the bridge still opens from one thread", QX_to_Hexastack.openQx2(dir, "spectral.qx2")
              && QX_to_Hexastack.getQx2Param("image") == 30 && QX_to_Hexastack.closeQx2());

        System.out.println("opens " + opens.get() + ", answers only a document gives "
                           + Arrays.toString(ownAnswers) + ", answers only without one " + noneAnswers);
        System.out.println(passed.get() + " passed, " + failed.get() + " failed");
        System.exit(failed.get() == 0 ? 0 : 1);
    }

    // Keeps the opener and the callers in step, without timing. The lock is
    // not fair: callers that see the opener waiting for it start no new call
    // until it got through, so only the calls under way race its open or
    // close; and a phase lasts CALLS_PER_PHASE to twice as many calls, so the
    // opener goes round the documents however the threads are scheduled.
    private static final class Pacing {
        final AtomicInteger callsMade = new AtomicInteger();
        final AtomicInteger ceiling = new AtomicInteger(2 * CALLS_PER_PHASE);
        final AtomicBoolean openerWaiting = new AtomicBoolean();
        final AtomicBoolean openerStopped = new AtomicBoolean();
        final AtomicBoolean callersDone = new AtomicBoolean();

        // The opener: an open or a close, then the phase's calls; its result.
        boolean switchTo(BooleanSupplier change) {
            openerWaiting.set(true);
            boolean result = change.getAsBoolean();
            int start = callsMade.get();
            ceiling.set(start + 2 * CALLS_PER_PHASE);
            openerWaiting.set(false);
            while (callsMade.get() < start + CALLS_PER_PHASE && !callersDone.get())
                Thread.yield();
            return result;
        }

        // A caller, before each call.
        void awaitTurn() {
            while ((openerWaiting.get() || callsMade.get() >= ceiling.get()) && !openerStopped.get())
                Thread.yield();
        }
    }
}
