package absent;

/** Compiled against only: a library that is absent at run time. */
public class Base {
}
