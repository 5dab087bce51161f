/**
 * Loads the entry module of every plugin, `ui/src/plugins/<id>/index.ts`, once at start; each
 * registers its views with ./registry. Imported by the app's start only, so no view names a plugin.
 */
import.meta.glob('./*/index.ts', { eager: true });
