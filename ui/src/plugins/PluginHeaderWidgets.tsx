import { Component, type ComponentChildren } from 'preact';
import type { PluginHeaderWidget } from '../bridge/bridge';
import { openPluginPanel } from './state';
import { pluginView } from './registry';

/** A widget that fails while it is drawn leaves its place empty; the header goes on. */
class WidgetBoundary extends Component<{ children: ComponentChildren }, { failed: boolean }> {
  override state = { failed: false };
  override componentDidCatch() {
    this.setState({ failed: true });
  }
  render() {
    return this.state.failed ? null : this.props.children;
  }
}

interface Props {
  widgets: PluginHeaderWidget[];
  placement: PluginHeaderWidget['placement'];
}

/** The plugins' widgets of one placement, in the core's order; widgets without a known view are left out. */
export function PluginHeaderWidgets({ widgets, placement }: Props) {
  const shown = widgets.filter((widget) => widget.placement === placement && pluginView('headerWidget', widget.view));
  if (shown.length === 0) return null;
  return (
    <div class={`plugin-header-widgets ${placement}`} data-testid={`plugin-widgets-${placement}`}>
      {shown.map((widget) => {
        const View = pluginView('headerWidget', widget.view)!;
        const openPanel = widget.panelId ? () => openPluginPanel(`${widget.pluginId}:${widget.panelId}`) : undefined;
        return (
          <WidgetBoundary key={widget.key}>
            <View widget={widget} openPanel={openPanel} />
          </WidgetBoundary>
        );
      })}
    </div>
  );
}
