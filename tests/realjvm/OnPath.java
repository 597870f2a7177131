/* A class that only the class path reaches: jniprobe.exe finds it when a
   Windows class-path entry names its folder. */
public class OnPath {
}
